/*
 * Creates, copies, destroys and looks up scene objects, and records requests to change scene. All
 * of it works on the one World: an object is owned by its parent's child list or by a scene's
 * roots, so creation links it in before its lifecycle runs, and immediate destruction tears it
 * down before unlinking it. Copies take two passes, objects first and field values second, so
 * references within the copied tree can be redirected. Lookups walk the roots of the active scene
 * and then the survivors.
 */
#include <algorithm>

#include "common/log.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/world_state.h"
#include "platform/component_registry.h"

namespace kestrava {

// Both scenes are made whenever `active` is null, not just on the first call, so clearing `active`
// alone would also replace the survivors scene.
World& world() {
  static World w;
  if (!w.active) {
    w.active = std::make_unique<Scene>();
    w.active->name = "";
    w.survivors = std::make_unique<Scene>();
    w.survivors->name = "survivors";
  }
  return w;
}

Scene& active_scene() { return *world().active; }

// The parent is asked first because a child has a scene too but is not among its roots. Returns
// null when the object is in neither list. The scene pointer is left as it was; destroy_now clears
// it separately.
std::shared_ptr<SceneObject> detach(SceneObject& o) {
  auto take = [&](std::vector<std::shared_ptr<SceneObject>>& list) -> std::shared_ptr<SceneObject> {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &o; });
    if (it == list.end()) return nullptr;
    // Copied before the erase: the list may hold the last owner, and `o` is still written to
    // below.
    auto owned = *it;
    list.erase(it);
    return owned;
  };
  std::shared_ptr<SceneObject> owned;
  if (o.parent())
    owned = take(SceneObjectAccess::children(*o.parent()));
  else if (o.scene())
    owned = take(o.scene()->roots);
  SceneObjectAccess::set_parent_raw(o, nullptr);
  return owned;
}

namespace {

// First pass of a copy: builds objects and components, runs no lifecycle hooks and notes each
// source and its copy in `remap`. Field values wait for copy_detached, since a field may refer to
// an object this walk has not reached yet.
std::shared_ptr<SceneObject> clone_tree(const SceneObject& src, RefRemap& remap,
                                        std::vector<std::pair<const Component*, Component*>>& pairs) {
  bool ui = src.rect_transform() != nullptr;
  auto dst = std::make_shared<SceneObject>(src.name(), ui);
  remap.objects[&src] = dst.get();
  dst->set_tag(src.tag());
  SceneObjectAccess::set_active_raw(*dst, src.active_self());
  const Transform& st = src.transform();
  Transform& dt = dst->transform();
  if (ui) {
    const RectTransform& sr = *src.rect_transform();
    RectTransform& dr = *dst->rect_transform();
    dr.anchor_min = sr.anchor_min;
    dr.anchor_max = sr.anchor_max;
    dr.pivot = sr.pivot;
    dr.rect_position = sr.rect_position;
    dr.size_offset = sr.size_offset;
  }
  dt.set_local_rotation(st.local_rotation());
  dt.set_local_scale(st.local_scale());
  // A UI copy keeps the x and y it has once the rect fields are set; only z is taken from the
  // source.
  if (ui) {
    Vec3 z = dt.local_position();
    z.z = st.local_position().z;
    dt.set_local_position(z);
  } else {
    dt.set_local_position(st.local_position());
  }
  for (auto& sc : src.components()) {
    if (sc->is_destroyed()) continue;
    const ClassInfo* info = class_of(*sc);
    // Without a factory the component is left out and logged, and the rest of the tree is still
    // copied. It gets no entry in `remap` or `pairs`.
    if (!info || !info->create) {
      engine_log::write("copy of " + src.path() + ": component " + sc->class_name() + " cannot be copied");
      continue;
    }
    auto dc = info->create();
    ComponentAccess::set_object(*dc, dst.get());
    ComponentAccess::set_class(*dc, info);
    ComponentAccess::set_enabled_raw(*dc, sc->enabled());
    remap.components[sc.get()] = dc.get();
    pairs.emplace_back(sc.get(), dc.get());
    SceneObjectAccess::components(*dst).push_back(std::move(dc));
  }
  for (auto& ch : src.children()) {
    if (ch->is_destroyed()) continue;
    auto copy = clone_tree(*ch, remap, pairs);
    SceneObjectAccess::set_parent_raw(*copy, dst.get());
    SceneObjectAccess::children(*dst).push_back(std::move(copy));
  }
  return dst;
}

// Second pass: copies fields once `remap` covers the whole tree. The class pointer needs no check
// here, as clone_tree only pairs components that have one. The result has no parent and no scene
// yet.
std::shared_ptr<SceneObject> copy_detached(const SceneObject& source) {
  RefRemap remap;
  std::vector<std::pair<const Component*, Component*>> pairs;
  auto root = clone_tree(source, remap, pairs);
  for (auto& [s, d] : pairs) {
    const ClassInfo* info = class_of(*s);
    for (const FieldInfo* f : registry::fields_of(*info)) f->copy(*s, *d, remap);
  }
  return root;
}

// Depth-first, parent before children, first match wins. `found` is shared between the calls for
// all roots, so once it is set the remaining calls return at once. An inactive object hides its
// whole subtree.
void collect_named(SceneObject& o, std::string_view name, SceneObject*& found) {
  if (found || o.is_destroyed() || !o.active_in_hierarchy()) return;
  if (o.name() == name) {
    found = &o;
    return;
  }
  for (auto& c : o.children()) collect_named(*c, name, found);
}

void collect_tagged(SceneObject& o, std::string_view tag, std::vector<SceneObject*>& out, bool first_only) {
  if (o.is_destroyed() || !o.active_in_hierarchy() || (first_only && !out.empty())) return;
  if (o.tag() == tag) out.push_back(&o);
  for (auto& c : o.children()) collect_tagged(*c, tag, out, first_only);
}

}  // namespace

namespace scenes {

// Under a parent that is in no scene, the object is linked but its lifecycle does not run. Without
// a parent it joins the active scene's roots.
SceneObject& create_object(std::string name, SceneObject* parent, bool ui) {
  auto o = std::make_shared<SceneObject>(std::move(name), ui);
  SceneObject& ref = *o;
  Scene* scene = parent ? parent->scene() : world().active.get();
  if (parent) {
    SceneObjectAccess::set_parent_raw(ref, parent);
    SceneObjectAccess::children(*parent).push_back(std::move(o));
  } else {
    scene->roots.push_back(std::move(o));
  }
  SceneObjectAccess::set_scene(ref, scene);
  if (scene) SceneObjectAccess::enter_scene(ref);
  return ref;
}

// The copy is complete before it is linked in, so copying an object under itself does not make the
// walk run into its own copy.
SceneObject& copy_object(const SceneObject& source, SceneObject* parent) {
  auto root = copy_detached(source);
  SceneObject& ref = *root;
  Scene* scene = parent ? parent->scene() : world().active.get();
  if (parent) {
    SceneObjectAccess::set_parent_raw(ref, parent);
    SceneObjectAccess::children(*parent).push_back(std::move(root));
  } else {
    scene->roots.push_back(std::move(root));
  }
  SceneObjectAccess::set_scene(ref, scene);
  if (scene) SceneObjectAccess::enter_scene(ref);
  return ref;
}

namespace {

// Depth-bounded like every walk of a tree that scene data built.
void forget_subtree_instances(const SceneObject& o, int depth = 0) {
  if (depth > 256) return;
  for (const auto& c : o.components()) registry::forget_instances(*c);
  for (const auto& ch : o.children()) forget_subtree_instances(*ch, depth + 1);
}

}  // namespace

// Deferred: the object stays in the tree and is only queued, with the queue sharing ownership. The
// request flag keeps a second call from queueing it twice. The registry is told to forget the
// subtree's instances right away, not when the queue is worked off.
void destroy(SceneObject& object) {
  if (object.is_destroyed()) return;
  bool& requested = SceneObjectAccess::destroy_requested(object);
  if (requested) return;
  requested = true;
  forget_subtree_instances(object);
  world().pending_object_destroys.push_back(object.shared_from_this());
}

void destroy(Component& component) {
  if (component.is_destroyed()) return;
  bool& requested = ComponentAccess::destroy_requested(component);
  if (requested) return;
  requested = true;
  registry::forget_instances(component);
  world().pending_component_destroys.push_back(component.shared_from_this());
}

// `keep` holds the object through the detach, whose returned owner is dropped. Tear-down comes
// first so that hooks still find the object linked to its parent and scene, and `in_scene` is read
// before the scene pointer is cleared.
void destroy_now(SceneObject& object) {
  if (object.is_destroyed()) return;
  auto keep = object.shared_from_this();
  const bool in_scene = object.in_scene();
  SceneObjectAccess::tear_down(object);
  detach(object);
  SceneObjectAccess::set_scene(object, nullptr);
  // Outside a running hook `keep` may be the last owner, so the caller's reference may dangle
  // after this returns.
  if (in_scene && world().hooks_running > 0) world().destroyed_in_hooks.push_back(std::move(keep));
}

void destroy_now(Component& component) {
  if (component.is_destroyed()) return;
  auto keep = component.shared_from_this();
  ComponentAccess::tear_down(component);
  auto& list = SceneObjectAccess::components(component.object());
  // Searched after the tear-down, so it sees the list as the hooks left it.
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &component; }), list.end());
}

std::vector<SceneObject*> roots() {
  World& w = world();
  std::vector<SceneObject*> out;
  for (Scene* s : {w.active.get(), w.survivors.get()})
    for (auto& r : s->roots)
      if (!r->is_destroyed()) out.push_back(r.get());
  return out;
}

// A name without a slash matches at any depth; a path starts at a root. "/Menu/Play" and
// "Menu/Play" both split into "Menu" and "Play". Several roots may share the first name, so each
// is tried until the rest resolves.
SceneObject* find(std::string_view name_or_path) {
  if (name_or_path.empty()) return nullptr;
  if (name_or_path.find('/') != std::string_view::npos) {
    std::string_view path = name_or_path;
    if (path.front() == '/') path.remove_prefix(1);
    auto slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (SceneObject* r : roots())
      if (r->name() == first)
        if (SceneObject* o = r->find_child(rest)) return o;
    return nullptr;
  }
  SceneObject* found = nullptr;
  for (SceneObject* r : roots()) collect_named(*r, name_or_path, found);
  return found;
}

SceneObject* find_with_tag(std::string_view tag) {
  std::vector<SceneObject*> out;
  for (SceneObject* r : roots()) collect_tagged(*r, tag, out, true);
  return out.empty() ? nullptr : out.front();
}

std::vector<SceneObject*> find_all_with_tag(std::string_view tag) {
  std::vector<SceneObject*> out;
  for (SceneObject* r : roots()) collect_tagged(*r, tag, out, false);
  return out;
}

// An object's own components come before those of its children. Disabled components and inactive
// subtrees are passed over.
static Component* find_by_class(SceneObject& o, std::string_view class_name) {
  if (o.is_destroyed() || !o.active_in_hierarchy()) return nullptr;
  for (auto& c : o.components())
    if (!c->is_destroyed() && c->enabled())
      if (const ClassInfo* info = class_of(*c); info && registry::is_a(*info, class_name)) return c.get();
  for (auto& ch : o.children())
    if (Component* c = find_by_class(*ch, class_name)) return c;
  return nullptr;
}

Component* find_component_by_class(std::string_view class_name) {
  for (SceneObject* r : roots())
    if (Component* c = find_by_class(*r, class_name)) return c;
  return nullptr;
}

int index_of(std::string_view name) {
  const auto& list = world().scene_list;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}

// True means the request was accepted, not that the scene is loaded. A later request replaces one
// still pending.
bool load(std::string_view name) {
  if (int i = index_of(name); i >= 0) {
    world().pending_load = i;
    return true;
  }
  engine_log::write("Scene '" + std::string(name) +
                    "' couldn't be loaded because it has not been added to the scene list");
  return false;
}

// With three scenes, 0 to 2 are accepted; 3 or -1 is logged and leaves an earlier pending request
// in place.
bool load(int build_index) {
  if (build_index < 0 || build_index >= scene_count()) {
    engine_log::write("Scene with build index " + std::to_string(build_index) +
                      " couldn't be loaded because it is not in the scene list");
    return false;
  }
  world().pending_load = build_index;
  return true;
}

// Name and index come from the active scene, so a pending load does not show in them.
std::string active_name() { return world().active->name; }
int active_index() { return world().active->build_index; }
int scene_count() { return static_cast<int>(world().scene_list.size()); }
std::string name_at(int i) {
  const auto& list = world().scene_list;
  return i >= 0 && i < static_cast<int>(list.size()) ? list[i].name : std::string{};
}

}  // namespace scenes
}  // namespace kestrava
