#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <chrono>
#include <ctime>

#include "common/frame_time.h"
#include "common/log.h"
#include "common/random.h"
#include "engine/files/regular_file.h"
#include "engine/scene/frame_stats.h"
#include "engine/scene/input.h"
#include "engine/scene/scene_data.h"
#include "engine/scene/world_state.h"
#include "platform/component_registry.h"

namespace kestrava::engine {

namespace {

void run_hooks(Pass pass) {
  // Copied: a hook may add or remove hooks.
  std::vector<std::function<void()>> todo;
  for (auto& [h, entry] : world().hooks)
    if (entry.first == pass) todo.push_back(entry.second);
  // A hook removed by an earlier one in the same pass still runs this time, since its copy is
  // already in the list.
  for (auto& f : todo) f();
}

template <class Fn>
void for_each_live(Fn&& fn) {
  World& w = world();
  // Components created during the pass wait for the next frame.
  std::size_t n = w.live.size();
  // Walked by index because fn may append to live and move its storage; c points to the component
  // itself, which does not move.
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = w.live[i].get();
    if (c->is_active_and_enabled()) fn(*c);
  }
}

void start_pass() {
  for_each_live([](Component& c) {
    if (!ComponentAccess::started(c)) {
      // Marked first, so a start hook that throws is not tried again in the next frame.
      ComponentAccess::mark_started(c);
      run_hook(c, "start", &Component::on_start);
    }
  });
}

void routine_pass() {
  World& w = world();
  std::size_t n = w.routines.size();
  float dt = kestrava::time::delta();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineEntry& e = w.routines[i];
    // A routine started in this frame already ran its first part in start_routine, so its next
    // step waits for the next frame.
    if (e.stopped || e.started_frame == kestrava::time::frame_count()) continue;
    // Held for the whole step, so the owner stays in memory even if the step lets go of it
    // elsewhere.
    auto owner = e.owner.lock();
    if (!owner || owner->is_destroyed()) {
      e.stopped = true;
      continue;
    }
    Routine* r = e.routine.get();
    r->step(dt, w.fixed_step);
    // Entries may have moved if the routine started others.
    RoutineEntry& again = w.routines[i];
    if (r->failed()) {
      engine_log::write("Frame routine " + again.name + " of " + owner->class_name() + " failed: " + r->failure_message());
      again.stopped = true;
    } else if (r->done()) {
      again.stopped = true;
    }
  }
}

// The owner, if it is still alive, no longer counts the entry.
void forget_routine_entry(const RoutineEntry& e) {
  // Pairs with the increment in start_routine; an entry is forgotten once, when it is about to
  // leave the list.
  if (auto owner = e.owner.lock()) --ComponentAccess::routine_entries(*owner);
}

void compact() {
  World& w = world();
  std::erase_if(w.routines, [](const RoutineEntry& e) {
    if (!e.stopped && !e.routine->done()) return false;
    forget_routine_entry(e);
    return true;
  });
  w.live.erase(std::remove_if(w.live.begin(), w.live.end(), [](auto& c) { return c->is_destroyed(); }), w.live.end());
  // Moved out first: what their destructors do must not meet a half-cleared list.
  auto destroyed = std::move(w.destroyed_in_hooks);
  w.destroyed_in_hooks.clear();
}

void destroy_pending() {
  World& w = world();
  // Destroys may queue more destroys (a destroy hook destroying another object).
  for (int round = 0; round < 16 && (!w.pending_component_destroys.empty() || !w.pending_object_destroys.empty());
       ++round) {
    // Taken out of the world first, so destroys queued by the hooks that run now go to a fresh
    // list and wait for the next round. What is left after 16 rounds stays queued for the next
    // frame.
    auto comps = std::move(w.pending_component_destroys);
    w.pending_component_destroys.clear();
    for (auto& c : comps) scenes::destroy_now(*c);
    auto objs = std::move(w.pending_object_destroys);
    w.pending_object_destroys.clear();
    for (auto& o : objs) scenes::destroy_now(*o);
  }
}

void unload_active_scene() {
  World& w = world();
  // A copy, so the loop does not depend on what destroying a root does to the scene's own list.
  auto roots = w.active->roots;
  for (auto& r : roots) scenes::destroy_now(*r);
  w.active->roots.clear();
}

bool build_scene(int index) {
  World& w = world();
  if (index < 0 || index >= static_cast<int>(w.scene_list.size())) {
    engine_log::write("Scene with build index " + std::to_string(index) + " is not in the scene list");
    return false;
  }
  const SceneSource& src = w.scene_list[index];
  std::vector<std::shared_ptr<SceneObject>> roots;
  // The new objects are read before the old scene is touched, so data that cannot be read leaves
  // the current scene in place.
  try {
    const Json& objects = src.data.contains("objects") ? src.data["objects"] : Json::array();
    roots = scene_data::read_roots(objects, src.file);
  } catch (const std::exception& e) {
    engine_log::write("Scene \"" + src.name + "\" could not be loaded: " + e.what());
    return false;
  }
  unload_active_scene();
#if defined(__GLIBC__)
  // What the old scene held goes back to the system before the new one allocates its own.
  malloc_trim(0);
#endif
  w.active->name = src.name;
  w.active->build_index = index;
  // All roots join the scene before the first one enters it, so that one already finds the others
  // in the list.
  for (auto& r : roots) {
    w.active->roots.push_back(r);
    SceneObjectAccess::set_scene(*r, w.active.get());
  }
  // A root that entered earlier may have destroyed or removed a later one, so each is checked
  // again.
  for (auto& r : roots)
    if (!r->is_destroyed() && r->scene()) SceneObjectAccess::enter_scene(*r);
  // Copied, since a listener may add others; those are first called at the next load.
  auto listeners = w.load_listeners;
  for (auto& l : listeners) l(src.name, index);
  return true;
}

}  // namespace

void reset_world() {
  World& w = world();
  // The scenes are destroyed while the lists are still filled, because destroy hooks may use them;
  // the clearing comes after and drops what those hooks queued.
  unload_active_scene();
  auto survivors = w.survivors->roots;
  for (auto& r : survivors) scenes::destroy_now(*r);
  w.survivors->roots.clear();
  w.active->name.clear();
  w.active->build_index = -1;
  w.live.clear();
  // Must come before the clear: the counters of components that outlive the reset would otherwise
  // stay too high.
  for (const RoutineEntry& e : w.routines) forget_routine_entry(e);
  w.routines.clear();
  w.pending_object_destroys.clear();
  w.pending_component_destroys.clear();
  w.destroyed_in_hooks.clear();
  w.pending_load.reset();
  w.hooks.clear();
  {
    std::lock_guard lock(w.messages_mutex);
    w.messages.clear();
  }
  w.load_listeners.clear();
  w.scene_list.clear();
  w.fixed_step = true;
  reset_input();
  frame_time() = FrameTime{};
  kestrava::random::seed(1);
}

void set_scene_list(std::vector<SceneSource> scenes) { world().scene_list = std::move(scenes); }

namespace {

// A scene's "include": fragments named relative to the scene folder, each {"objects": [...]}; their
// objects join the scene's after its own, so references may cross between them. One level only:
// a fragment includes nothing.
template <class ReadJson>
void include_fragments(Json& scene, const std::filesystem::path& dir, const std::filesystem::path& path,
                       const ReadJson& read_json) {
  if (!scene.contains("include")) return;
  const Json& include = scene["include"];
  if (!include.is_array()) throw std::runtime_error(path.string() + ": \"include\" must be an array of file names");
  if (!scene.contains("objects")) scene["objects"] = Json::array();
  if (!scene["objects"].is_array()) throw std::runtime_error(path.string() + ": \"objects\" must be an array");
  Json included = Json::array();
  for (const Json& f : include) {
    if (!f.is_string()) throw std::runtime_error(path.string() + ": \"include\" entries are file names");
    const std::string name = f.get<std::string>();
    if (name.empty() || std::filesystem::path(name).is_absolute())
      throw std::runtime_error(path.string() + ": include \"" + name + "\" must be a file name relative to the scene folder");
    const auto fragment_path = dir / name;
    Json fragment = read_json(fragment_path);
    if (!fragment.is_object() || !fragment.contains("objects") || !fragment["objects"].is_array())
      throw std::runtime_error(fragment_path.string() + ": a scene fragment needs \"objects\", an array");
    if (fragment.contains("include"))
      throw std::runtime_error(fragment_path.string() + ": a scene fragment cannot include others");
    for (const Json& o : fragment["objects"]) included.push_back(o);
  }
  // Own objects [A] with fragments [B, C] and [D] become [A, B, C, D].
  for (const Json& o : included) scene["objects"].push_back(o);
  scene.erase("include");
}

}  // namespace

// All files are read and checked before set_scene_list, so an error in one of them throws and
// leaves the old list in place. The position in "scenes" becomes the build index.
void load_scene_list(const std::filesystem::path& dir) {
  auto read_json = [](const std::filesystem::path& p) {
    auto text = files::read_text_file(p);
    if (!text) throw std::runtime_error(p.string() + ": cannot be read (" + text.problem.reason + ")");
    try {
      return parse_json(*text.value);
    } catch (const std::exception& e) {
      throw std::runtime_error(p.string() + ": not valid JSON: " + e.what());
    }
  };
  Json list = read_json(dir / "scene-list.json");
  if (!list.contains("scenes") || !list["scenes"].is_array())
    throw std::runtime_error((dir / "scene-list.json").string() + ": needs \"scenes\", an array of file names");
  std::vector<SceneSource> sources;
  for (const Json& f : list["scenes"]) {
    if (!f.is_string()) throw std::runtime_error((dir / "scene-list.json").string() + ": scene entries are file names");
    auto path = dir / f.get<std::string>();
    Json data = read_json(path);
    if (!data.contains("name") || !data["name"].is_string())
      throw std::runtime_error(path.string() + ": a scene needs a \"name\"");
    include_fragments(data, dir, path, read_json);
    sources.push_back({data["name"].get<std::string>(), data, path.string()});
  }
  set_scene_list(std::move(sources));
}

const std::vector<SceneSource>& scene_list() { return world().scene_list; }

bool load_scene_now(int build_index) { return build_scene(build_index); }

void set_fixed_step(bool fixed) { world().fixed_step = fixed; }
bool fixed_step() { return world().fixed_step; }

int add_hook(Pass pass, std::function<void()> hook) {
  World& w = world();
  // The counter goes up with each hook and is not put back by reset_world, so a handle from before
  // a reset does not match a newer hook.
  int h = w.next_hook++;
  w.hooks.emplace(h, std::make_pair(pass, std::move(hook)));
  return h;
}

void remove_hook(int handle) { world().hooks.erase(handle); }

bool hook_installed(int handle) { return world().hooks.contains(handle); }

std::size_t hook_count(Pass pass) {
  std::size_t n = 0;
  for (const auto& [h, entry] : world().hooks) n += entry.first == pass;
  return n;
}

void post_message(std::function<void()> task) {
  World& w = world();
  std::lock_guard lock(w.messages_mutex);
  w.messages.push_back(std::move(task));
}

void on_scene_loaded(std::function<void(const std::string&, int)> listener) {
  world().load_listeners.push_back(std::move(listener));
}

std::vector<Component*> live_components() {
  std::vector<Component*> out;
  for (auto& c : world().live)
    if (!c->is_destroyed()) out.push_back(c.get());
  return out;
}

namespace {
FrameStats g_stats;  // main thread only

std::int64_t thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

FrameStats frame_stats() { return g_stats; }

void run_frame(double unscaled_step) {
  const auto frame_start = std::chrono::steady_clock::now();
  const std::int64_t frame_cpu = thread_cpu();
  World& w = world();
  // Messages first: what the host asked for between frames (a scene, a field, a photo answer) must
  // hold before anything of this frame reads it, and in the order it was sent.
  begin_frame_input();
  std::deque<std::function<void()>> messages;
  {
    std::lock_guard lock(w.messages_mutex);
    // Swapped out under the lock and run without it, so a task can post another without deadlock;
    // that one waits for the next frame.
    messages.swap(w.messages);
  }
  for (auto& m : messages) m();
  run_hooks(Pass::Messages);

  // Time before any step: every component of the frame reads one frame time, and a time scale a
  // message set applies to this frame already.
  FrameTime& t = frame_time();
  t.unscaled_delta = static_cast<float>(unscaled_step);
  // Only delta and time follow time_scale: a step of 0.02 at scale 0.5 adds 0.01 to time and 0.02
  // to unscaled_time.
  t.delta = static_cast<float>(unscaled_step * t.time_scale);
  t.unscaled_time += unscaled_step;
  t.time += t.delta;
  // Raised after the messages and before routine_pass, so a routine started by a message carries
  // the previous number and is stepped in this same frame.
  t.frame_count += 1;

  // Start before the per-frame step, so a component's first step finds its own set-up and the
  // set-up of everything that started with it.
  start_pass();
  run_hooks(Pass::Start);
  // The per-frame step: the logic of the frame. The audio level is sampled on its first read here,
  // so every synchronizer sees this frame's level wherever it sits.
  for_each_live([](Component& c) {
    // A component that became active after start_pass is passed over here until a later frame has
    // started it.
    if (ComponentAccess::started(c)) run_hook(c, "per-frame step", &Component::on_update);
  });
  run_hooks(Pass::Update);
  // Routines after the per-frame step: a beat raised in it has run its routine's first step at once,
  // the later steps follow here, and a routine waits on what the steps changed this frame.
  routine_pass();
  run_hooks(Pass::Routines);
  // Animation after the logic, so curves write over what steps and routines set and fire their
  // events on this frame's state; late steps then see where the animation put things.
  run_hooks(Pass::Animation);
  for_each_live([](Component& c) {
    if (ComponentAccess::started(c)) run_hook(c, "late step", &Component::on_late_update);
  });
  run_hooks(Pass::Late);

  // Audio after everything that starts, stops or moves a sound, and before the render, so the
  // recorder takes this frame's samples together with this frame's picture.
  const auto audio_start = std::chrono::steady_clock::now();
  run_hooks(Pass::Audio);
  const auto render_start = std::chrono::steady_clock::now();
  const std::int64_t render_cpu = thread_cpu();
  // The render sees the frame's final state: logic, routines, animation and late steps are done.
  run_hooks(Pass::Render);
  // The statistics add up over the frames; the difference between two frame_stats readings covers
  // the frames between them.
  g_stats.render_cpu_ns += thread_cpu() - render_cpu;
  const auto render_end = std::chrono::steady_clock::now();
  g_stats.audio_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(render_start - audio_start).count();
  g_stats.render_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(render_end - render_start).count();
  // The GUI pass after the render draws over the rendered frame.
  for_each_live([](Component& c) {
    if (ComponentAccess::started(c)) run_hook(c, "GUI pass", &Component::on_gui);
  });
  run_hooks(Pass::Gui);

  // Destroys and a scene load wait for the end: no pass of this frame meets an object half gone or
  // a scene half built, and the new scene's components start together in the next frame.
  destroy_pending();
  run_hooks(Pass::EndOfFrame);
  if (w.pending_load) {
    int index = *w.pending_load;
    // Cleared before the load, so that a request made while the scene is being built is kept for
    // the next frame.
    w.pending_load.reset();
    build_scene(index);
  }
  compact();
  g_stats.frames += 1;
  g_stats.main_cpu_ns += thread_cpu() - frame_cpu;
  g_stats.frame_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - frame_start).count();
}

}  // namespace kestrava::engine
