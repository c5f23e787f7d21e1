/*
 * Runs a component through creation, enabling, disabling and destruction, and keeps the frame
 * routines it starts. Flags on the component decide which hooks may run, and every hook goes
 * through run_hook, which logs exceptions. Creation puts the component in the world's live list
 * and then enables it if its object is active in a scene. Routines sit in one list shared by all
 * components; stopping one here only marks its entry, and the frame loop removes it later.
 */
#include <algorithm>

#include "common/frame_time.h"
#include "common/log.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/world_state.h"
#include "platform/component_registry.h"

namespace kestrava {

namespace {
const std::string kUnregistered = "(unregistered component)";
}

Transform& Component::transform() const { return object_->transform(); }

const std::string& Component::class_name() const { return class_info_ ? class_info_->name : kUnregistered; }

// typeid gives the object's actual class, so an unregistered subclass yields null, not its base's
// entry.
const ClassInfo* class_of(const Component& c) {
  return registry::find(typeid(c));
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is already stored, so a change made before creation runs no hook now; create reads
  // the flag later.
  if (!created_ || destroyed_ || !object_->active_in_hierarchy() || !object_->in_scene()) return;
  if (enabled)
    ComponentAccess::enable(*this);
  else
    ComponentAccess::disable(*this);
}

bool Component::is_active_and_enabled() const {
  return enabled_ && created_ && !destroyed_ && object_->in_scene() && object_->active_in_hierarchy();
}

void Component::start_routine(std::string name, Routine routine) {
  if (!routine.valid() || destroyed_) return;
  World& w = world();
  RoutineEntry e;
  e.owner = weak_from_this();
  e.owner_raw = this;
  e.name = std::move(name);
  e.routine = std::make_unique<Routine>(std::move(routine));
  e.started_frame = time::frame_count();
  // The routine has its own heap allocation, so this pointer holds while the list's entries move.
  Routine* r = e.routine.get();
  std::string routine_name = e.name;
  w.routines.push_back(std::move(e));
  // Counted before the first resume: a stop call made inside that first step would otherwise see
  // zero and return early.
  ++routine_entries_;
  std::size_t index = w.routines.size() - 1;
  r->resume();
  if (r->failed())
    engine_log::write("Frame routine " + routine_name + " of " + class_name() + " failed: " + r->failure_message());
  // Entries may have moved if the routine started others; find this one again by its routine.
  if (r->done())
    for (std::size_t i = index; i < w.routines.size(); ++i)
      if (w.routines[i].routine.get() == r) w.routines[i].stopped = true;
}

void Component::stop_routine(std::string_view name) {
  if (routine_entries_ == 0) return;
  for (auto& e : world().routines)
    if (e.owner_raw == this && e.name == name) e.stopped = true;
}

void Component::stop_all_routines() {
  if (routine_entries_ == 0) return;
  for (auto& e : world().routines)
    if (e.owner_raw == this) e.stopped = true;
}

bool Component::is_routine_running(std::string_view name) const {
  if (routine_entries_ == 0) return false;
  for (auto& e : world().routines)
    if (e.owner_raw == this && e.name == name && !e.stopped && !e.routine->done()) return true;
  return false;
}

// ---- lifecycle ----------------------------------------------------------------------------

void run_hook(Component& c, const char* hook, void (Component::*fn)()) {
  const HookRunning running;
  // A throwing hook counts as finished, so tear_down still reaches its last line when on_destroy
  // fails.
  try {
    (c.*fn)();
  } catch (const std::exception& e) {
    engine_log::write(std::string(hook) + " of " + c.class_name() + " on " + c.object().path() + " failed: " + e.what());
  } catch (...) {
    engine_log::write(std::string(hook) + " of " + c.class_name() + " on " + c.object().path() + " failed");
  }
}

void ComponentAccess::create(Component& c) {
  if (c.created_ || c.destroyed_) return;
  c.created_ = true;
  world().live.push_back(c.shared_from_this());
  run_hook(c, "creation", &Component::on_create);
  // Checked afresh because on_create may have changed any of this. If it switched the component on
  // itself, enable has already run and this call does nothing.
  if (!c.destroyed_ && c.enabled_ && c.object_->active_in_hierarchy() && c.object_->in_scene()) enable(c);
}

void ComponentAccess::enable(Component& c) {
  if (c.enable_called_ || c.destroyed_ || !c.created_) return;
  c.enable_called_ = true;
  run_hook(c, "enable", &Component::on_enable);
}

void ComponentAccess::disable(Component& c) {
  if (!c.enable_called_ || c.destroyed_) return;
  c.enable_called_ = false;
  run_hook(c, "disable", &Component::on_disable);
}

void ComponentAccess::tear_down(Component& c) {
  if (c.destroyed_) return;
  // disable does nothing once destroyed_ is set, so that flag comes last.
  disable(c);
  c.stop_all_routines();
  if (c.created_) run_hook(c, "destroy", &Component::on_destroy);
  c.destroyed_ = true;
}

}  // namespace kestrava
