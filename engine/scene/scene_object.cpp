/*
 * Keeps the tree of scene objects and the lifecycle of their components in step. An attached
 * object is owned by its parent's children list or, as a root, by a scene's roots list, and
 * set_parent moves it between those. A change of activity or scene runs down the subtree through
 * refresh or enter_scene, which store the new state before component hooks run. Loops that run
 * hooks go over copies of the lists, because a hook may change them.
 */
#include <algorithm>

#include "common/log.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/world_state.h"
#include "platform/component_registry.h"

namespace kestrava {

SceneObject::SceneObject(std::string name, bool ui) : name_(std::move(name)) {
  if (ui)
    transform_ = std::make_unique<RectTransform>(*this);
  else
    transform_ = std::make_unique<Transform>(*this);
}

SceneObject::~SceneObject() = default;

// The old Transform is destroyed by the assignment, so its values are copied first and pointers to
// it go stale.
RectTransform& SceneObject::make_rect_transform() {
  if (RectTransform* r = rect_transform()) return *r;
  auto rt = std::make_unique<RectTransform>(*this);
  rt->set_local_rotation(transform_->local_rotation());
  rt->set_local_scale(transform_->local_scale());
  rt->set_local_position(transform_->local_position());
  transform_ = std::move(rt);
  return *rect_transform();
}

void SceneObject::set_active(bool active) {
  if (active_ == active) return;
  active_ = active;
  SceneObjectAccess::refresh_activity(*this);
}

int SceneObject::sibling_index() const {
  const auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots : children_);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

// index is the final position: moving A to 2 in A B C D erases it first, giving B C D, then
// inserts at 2 for B C A D. Out-of-range values are clamped, so 99 means last.
void SceneObject::set_sibling_index(int index) {
  auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots : children_);
  if (&list == &children_) return;  // a detached root has no siblings
  const int from = sibling_index();
  if (from < 0) return;
  const int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (to == from) return;
  auto self = list[static_cast<std::size_t>(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(self));
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world_position) {
  // A null parent is no change only for a root already in a scene; a detached root goes on and
  // joins the active scene, if there is one.
  if (parent == parent_ && (parent || scene_)) return;
  for (SceneObject* p = parent; p; p = p->parent_)
    if (p == this) return;  // never under itself
  Vec3 world_pos = transform_->position();
  Quat world_rot = transform_->rotation();
  Scene* old_scene = scene_;
  std::shared_ptr<SceneObject> self = detach(*this);
  if (!self) self = shared_from_this();
  parent_ = parent;
  Scene* target = parent ? parent->scene_ : (old_scene ? old_scene : world().active.get());
  if (parent)
    parent->children_.push_back(self);
  else if (target)
    target->roots.push_back(self);
  SceneObjectAccess::set_scene(*this, target);
  if (keep_world_position) {
    transform_->set_position(world_pos);
    transform_->set_rotation(world_rot);
  }
  // An object coming from no scene needs its components created even if its active state is
  // unchanged, a case refresh would skip.
  if (!old_scene && target)
    SceneObjectAccess::enter_scene(*this);
  else
    SceneObjectAccess::refresh_activity(*this);
}

// An empty path gives the object itself and empty parts are skipped, so A//B equals A/B. The first
// live child of a name is taken, with no going back to a later namesake.
SceneObject* SceneObject::find_child(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const SceneObject* next = nullptr;
    for (auto& c : at->children_)
      if (!c->destroyed_ && c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<SceneObject*>(at);
}

std::string SceneObject::path() const {
  std::string p = name_;
  for (SceneObject* a = parent_; a; a = a->parent_) p = a->name_ + "/" + p;
  return p;
}

SceneObject& SceneObject::root() {
  SceneObject* r = this;
  while (r->parent_) r = r->parent_;
  return *r;
}

// Moves the whole tree, as only roots sit in a scene's list. Activity isn't refreshed, and a tree
// that detach finds in no list is left where it is.
void SceneObject::survive_scene_loads() {
  SceneObject& r = root();
  World& w = world();
  if (r.scene_ == w.survivors.get()) return;
  std::shared_ptr<SceneObject> self = detach(r);
  if (!self) return;
  w.survivors->roots.push_back(self);
  SceneObjectAccess::set_scene(r, w.survivors.get());
}

Component* SceneObject::add_component(std::string_view class_name) {
  const ClassInfo* info = registry::find(class_name);
  if (!info || !info->create) return nullptr;
  auto c = info->create();
  Component* raw = c.get();
  // typeid reads through raw because c may already have been moved from when the arguments are
  // evaluated.
  attach_component(std::move(c), typeid(*raw));
  return raw;
}

Component* SceneObject::get_component(std::string_view class_name) const {
  for (auto& c : components_) {
    if (c->is_destroyed()) continue;
    const ClassInfo* info = class_of(*c);
    if (info && registry::is_a(*info, class_name)) return c.get();
  }
  return nullptr;
}

void SceneObject::attach_component(std::shared_ptr<Component> c, const std::type_info& type) {
  ComponentAccess::set_object(*c, this);
  ComponentAccess::set_class(*c, registry::find(type));
  components_.push_back(c);
  // Otherwise creation waits for enter_scene or refresh, which both look for components not yet
  // created.
  if (scene_ && active_in_tree_) ComponentAccess::create(*c);
}

// ---- activity and lifecycle of subtrees -------------------------------------------------------

void SceneObjectAccess::set_scene(SceneObject& o, Scene* s) {
  o.scene_ = s;
  for (auto& c : o.children_) set_scene(*c, s);
}

static void refresh(SceneObject& o, bool parent_active) {
  bool now = parent_active && o.active_self();
  bool was = o.active_in_hierarchy();
  if (now != was) {
    // Written before hooks run, so hooks see the new state.
    SceneObjectAccess::set_active_in_tree(o, now);
    if (o.in_scene()) {
      auto comps = SceneObjectAccess::components(o);  // hooks may add or remove components
      for (auto& c : comps) {
        if (c->is_destroyed()) continue;
        if (now) {
          if (!ComponentAccess::created(*c))
            ComponentAccess::create(*c);
          else if (c->enabled())
            ComponentAccess::enable(*c);
        } else {
          ComponentAccess::disable(*c);
          c->stop_all_routines();
        }
      }
    }
  }
  auto kids = SceneObjectAccess::children(o);
  for (auto& k : kids)
    if (!k->is_destroyed()) refresh(*k, now);
}

void SceneObjectAccess::refresh_activity(SceneObject& o) {
  bool parent_active = o.parent() ? o.parent()->active_in_hierarchy() : true;
  refresh(o, parent_active);
}

// Visits inactive objects too, so their flags are set as well; their components are created when
// refresh first finds them active.
void SceneObjectAccess::enter_scene(SceneObject& o) {
  bool parent_active = o.parent() ? o.parent()->active_in_hierarchy() : true;
  bool now = parent_active && o.active_self();
  set_active_in_tree(o, now);
  if (now) {
    auto comps = o.components_;
    for (auto& c : comps)
      if (!c->is_destroyed() && !ComponentAccess::created(*c)) ComponentAccess::create(*c);
  }
  auto kids = o.children_;
  for (auto& k : kids)
    if (!k->is_destroyed()) enter_scene(*k);
}

// Disables this object's components, tears down the children, then tears down its own components,
// so a parent's components outlast those below. destroyed_ is set last and makes a later call do
// nothing.
void SceneObjectAccess::tear_down(SceneObject& o) {
  if (o.destroyed_) return;
  auto comps = o.components_;
  for (auto& c : comps) ComponentAccess::disable(*c);
  auto kids = o.children_;
  for (auto& k : kids) tear_down(*k);
  for (auto& c : comps) ComponentAccess::tear_down(*c);
  o.destroyed_ = true;
}

}  // namespace kestrava
