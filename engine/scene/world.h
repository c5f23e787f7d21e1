#pragma once
// The engine's side of the scene runtime: the world that holds every loaded scene, the frame loop
// and its passes, and the hooks other engine modules (animators, mixer, renderer, host bridge)
// plug into. The core never includes this header.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/scene.h"

namespace kestrava::engine {

// Frame order, every frame:
//   1 host messages and driver commands   2 time advances   3 start   4 per-frame   5 routines
//   6 animation   7 late   8 audio   9 render   10 GUI   11 end of frame (deferred destroys, the
//   host UI-thread queue, a requested scene load)
enum class Pass { Messages, Start, Update, Routines, Animation, Late, Audio, Render, Gui, EndOfFrame };

// One entry of the scene list: index = position in the list.
struct SceneSource {
  std::string name;
  Json data;         // {"name": ..., "objects": [...]}
  std::string file;  // for error messages
};

// Clears everything: scenes, survivors, routines, hooks, queued messages, time. The engine object
// (engine/startup) calls it when it starts and stops; nothing else should.
void reset_world();

void set_scene_list(std::vector<SceneSource> scenes);
// Reads DIR/scene-list.json: {"scenes": ["launch.json", "preview.json", ...]}. Throws on bad data.
void load_scene_list(const std::filesystem::path& dir);
const std::vector<SceneSource>& scene_list();

// Builds the scene at once (outside the frame loop); used for the first scene of a run.
// Returns false (and logs why) when the index or its data is bad.
bool load_scene_now(int build_index);

// Runs one frame of `unscaled_step` seconds (the fixed step, or the measured time in live runs).
void run_frame(double unscaled_step);
// Fixed-step runs make routines that wait on jobs block until those finish, so every run of the
// same inputs goes the same way.
void set_fixed_step(bool fixed);
bool fixed_step();

// Hooks run in their pass in the order added. Returns a handle for remove_hook.
int add_hook(Pass pass, std::function<void()> hook);
void remove_hook(int handle);
bool hook_installed(int handle);
// How many hooks the pass runs (tests).
std::size_t hook_count(Pass pass);

// Runs `task` in pass 1 of the next frame, in order of posting (thread-safe).
void post_message(std::function<void()> task);

// Called after a scene has loaded and is active.
void on_scene_loaded(std::function<void(const std::string& name, int index)> listener);

// The live components (creation ran, not destroyed), in creation order.
std::vector<Component*> live_components();

}  // namespace kestrava::engine
