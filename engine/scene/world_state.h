#pragma once
// Internal state of the world; engine/scene only.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "platform/scene.h"

namespace kestrava {

struct ComponentAccess {
  // Runs the creation hook (and enable, where active and enabled) of a component in a scene.
  static void create(Component& c);
  static void enable(Component& c);
  static void disable(Component& c);
  // Disable, destroy hook, routines stopped, marked destroyed. Does not remove it from its object.
  static void tear_down(Component& c);
  static void set_class(Component& c, const ClassInfo* info) { c.class_info_ = info; }
  static void set_object(Component& c, SceneObject* o) { c.object_ = o; }
  static bool created(const Component& c) { return c.created_; }
  static bool started(const Component& c) { return c.started_; }
  static void mark_started(Component& c) { c.started_ = true; }
  static bool& destroy_requested(Component& c) { return c.destroy_requested_; }
  static void set_enabled_raw(Component& c, bool e) { c.enabled_ = e; }
  static std::size_t& routine_entries(Component& c) { return c.routine_entries_; }
};

struct SceneObjectAccess {
  static std::vector<std::shared_ptr<SceneObject>>& children(SceneObject& o) { return o.children_; }
  static std::vector<std::shared_ptr<Component>>& components(SceneObject& o) { return o.components_; }
  static void set_parent_raw(SceneObject& o, SceneObject* p) { o.parent_ = p; }
  static void set_scene(SceneObject& o, Scene* s);  // whole subtree
  static void set_active_raw(SceneObject& o, bool a) { o.active_ = a; }
  static void set_active_in_tree(SceneObject& o, bool a) { o.active_in_tree_ = a; }
  static bool& destroy_requested(SceneObject& o) { return o.destroy_requested_; }
  // Recomputes active-in-tree below `o` and runs enable/disable (and first creation) as it changes.
  static void refresh_activity(SceneObject& o);
  // The whole subtree: disable and destroy hooks, then marked destroyed.
  static void tear_down(SceneObject& o);
  // Runs the lifecycle of a subtree that has just entered a scene.
  static void enter_scene(SceneObject& o);
  static void set_transform(SceneObject& o, std::unique_ptr<Transform> t) { o.transform_ = std::move(t); }
};

struct RoutineEntry {
  std::weak_ptr<Component> owner;
  Component* owner_raw = nullptr;
  std::string name;
  std::unique_ptr<Routine> routine;
  std::int64_t started_frame = 0;  // a routine waits at least until the frame after its start
  bool stopped = false;
};

struct World {
  std::unique_ptr<Scene> active;
  std::unique_ptr<Scene> survivors;  // objects that survive scene loads
  std::vector<engine::SceneSource> scene_list;

  std::vector<std::shared_ptr<Component>> live;  // creation ran; compacted at end of frame
  std::vector<RoutineEntry> routines;
  std::vector<std::shared_ptr<SceneObject>> pending_object_destroys;
  std::vector<std::shared_ptr<Component>> pending_component_destroys;
  // Objects a lifecycle hook destroyed at once: whatever ran the hook (the walk entering a tree, the
  // caller of create_object or copy_object) may still hold them, so they stay readable, as
  // destroyed, until the frame ends.
  std::vector<std::shared_ptr<SceneObject>> destroyed_in_hooks;
  int hooks_running = 0;
  std::optional<int> pending_load;

  std::map<int, std::pair<engine::Pass, std::function<void()>>> hooks;
  int next_hook = 1;
  std::mutex messages_mutex;
  std::deque<std::function<void()>> messages;
  std::vector<std::function<void(const std::string&, int)>> load_listeners;
  bool fixed_step = true;
};

World& world();

// Marks a hook, or an operation run by name, as running (World::destroyed_in_hooks).
struct HookRunning {
  HookRunning() { ++world().hooks_running; }
  ~HookRunning() { --world().hooks_running; }
  HookRunning(const HookRunning&) = delete;
  HookRunning& operator=(const HookRunning&) = delete;
};
Scene& active_scene();
// Runs a lifecycle hook; a failure escaping it is logged, as the frame must go on.
void run_hook(Component& c, const char* hook, void (Component::*fn)());
// Removes the object from its parent's children or its scene's roots; returns the owning pointer.
std::shared_ptr<SceneObject> detach(SceneObject& o);

}  // namespace kestrava
