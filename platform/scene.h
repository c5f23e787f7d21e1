#pragma once
// Scene objects, components and the scene services: the runtime every subsystem stands on.
//
// A scene object has a name, a tag, an active flag, a transform (a rectangle transform for UI
// objects), ordered children and components. Components have one lifecycle:
//   creation -> enable -> start (once, before the first per-frame step) -> per-frame step ->
//   late step -> GUI pass -> disable -> destroy.
// Objects that belong to no scene (templates loaded from packages or scene data) run no lifecycle;
// a copy placed in a scene does.
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "common/routine.h"
#include "common/vector_math.h"
#include "platform/ref.h"

namespace kestrava {

class SceneObject;
class Component;
struct Scene;

// Position, rotation and scale relative to the parent.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  virtual ~Transform() = default;

  virtual Vec3 local_position() const { return local_position_; }
  virtual void set_local_position(Vec3 p) { local_position_ = p; }
  Quat local_rotation() const { return local_rotation_; }
  void set_local_rotation(Quat q) { local_rotation_ = q.normalized(); }
  Vec3 local_euler_angles() const { return local_rotation_.to_euler(); }
  void set_local_euler_angles(Vec3 degrees) { local_rotation_ = Quat::from_euler(degrees); }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_scale(Vec3 s) { local_scale_ = s; }

  Mat4 local_matrix() const;
  Mat4 world_matrix() const;
  Vec3 position() const;  // world
  void set_position(Vec3 world);
  Quat rotation() const;  // world
  void set_rotation(Quat world);
  Vec3 euler_angles() const { return rotation().to_euler(); }
  void set_euler_angles(Vec3 degrees) { set_rotation(Quat::from_euler(degrees)); }
  Vec3 world_scale() const;
  // Turns about an axis given in the object's own space (or in world space).
  void rotate(Vec3 axis, float degrees, bool world_space = false);

  SceneObject& object() const { return *owner_; }
  Transform* parent() const;

 protected:
  SceneObject* owner_;
  Vec3 local_position_{};
  Quat local_rotation_{};
  Vec3 local_scale_{1, 1, 1};
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
  friend constexpr bool operator==(Rect, Rect) = default;
};

// The transform of a UI object: placed by anchors in its parent's rectangle.
class RectTransform : public Transform {
 public:
  using Transform::Transform;

  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 rect_position{};        // the pivot's offset from the anchors' reference point ("position" in data)
  Vec2 size_offset{100, 100};  // size minus the anchors' span

  // The rectangle in the object's own space (pivot at the origin).
  Rect rect() const;
  Vec2 size() const { Rect r = rect(); return {r.width, r.height}; }
  // The pivot's position in the parent's space follows the anchors and `rect_position`;
  // setting it moves `rect_position`.
  Vec3 local_position() const override;
  void set_local_position(Vec3 p) override;
  // The root rectangle of a canvas (no rectangle-transform parent) is set by its canvas.
  void set_root_size(Vec2 size) { root_size_ = size; has_root_size_ = true; }

 private:
  Rect parent_rect() const;
  Vec2 root_size_{};
  bool has_root_size_ = false;
};

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Lifecycle hooks.
  virtual void on_create() {}
  virtual void on_enable() {}
  virtual void on_start() {}
  virtual void on_update() {}
  virtual void on_late_update() {}
  virtual void on_gui() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  const std::string& class_name() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool is_active_and_enabled() const;
  bool is_destroyed() const { return destroyed_; }

  template <class T>
  T* get_component() const;

  // Frame routines owned by this component, started and stopped by name. A routine runs at once
  // up to its first pause; it stops when the component is destroyed, its object deactivated, or
  // its scene unloaded.
  void start_routine(std::string name, Routine routine);
  void stop_routine(std::string_view name);
  void stop_all_routines();
  bool is_routine_running(std::string_view name) const;

 private:
  friend class SceneObject;
  friend struct ComponentAccess;
  SceneObject* object_ = nullptr;
  const struct ClassInfo* class_info_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;   // creation hook ran
  bool started_ = false;
  bool enable_called_ = false;  // on_enable ran without a matching on_disable
  bool destroyed_ = false;
  bool destroy_requested_ = false;
  // How many entries of the world's routine list it owns: stopping by name skips the list when none.
  std::size_t routine_entries_ = 0;
};

class SceneObject : public std::enable_shared_from_this<SceneObject> {
 public:
  // Use create_object / copy_object; public for make_shared.
  SceneObject(std::string name, bool ui);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }

  bool active_self() const { return active_; }
  bool active_in_hierarchy() const { return active_in_tree_; }
  void set_active(bool active);

  Transform& transform() const { return *transform_; }
  RectTransform* rect_transform() const { return dynamic_cast<RectTransform*>(transform_.get()); }
  // Gives a plain object a rectangle transform (keeps its position, rotation and scale).
  RectTransform& make_rect_transform();

  SceneObject* parent() const { return parent_; }
  const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
  std::size_t child_count() const { return children_.size(); }
  SceneObject* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  int sibling_index() const;
  // Moves the object to `index` among its siblings (clamped; 0 first, drawn first).
  void set_sibling_index(int index);
  // Moves the object under a new parent (null: a root of the parent's scene, or of the active scene).
  void set_parent(SceneObject* parent, bool keep_world_position = true);
  // A child by path of names ("A/B/C"), relative to this object.
  SceneObject* find_child(std::string_view path) const;
  // The path from its root, root name first ("Canvas/Preview/Slot1").
  std::string path() const;
  SceneObject& root();

  Scene* scene() const { return scene_; }
  bool in_scene() const { return scene_ != nullptr; }
  // The object (and its subtree) survives scene loads.
  void survive_scene_loads();
  bool is_destroyed() const { return destroyed_; }

  // Components, in order.
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
  Component* add_component(std::string_view class_name);
  template <class T>
  T* add_component() {
    auto c = std::make_shared<T>();
    T* raw = c.get();
    attach_component(std::move(c), typeid(T));
    return raw;
  }
  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->is_destroyed()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->is_destroyed()) out.push_back(t);
    return out;
  }
  Component* get_component(std::string_view class_name) const;
  // Searches this object, then its subtree depth first.
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const {
    if (!include_inactive && !active_in_tree_ && in_scene()) return nullptr;
    if (T* t = get_component<T>()) return t;
    for (auto& ch : children_)
      if (T* t = ch->get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = false) const {
    std::vector<T*> out;
    collect_in_children<T>(out, include_inactive);
    return out;
  }

 private:
  friend struct SceneObjectAccess;
  template <class T>
  void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_tree_ && in_scene()) return;
    for (auto* t : get_components<T>()) out.push_back(t);
    for (auto& ch : children_) ch->collect_in_children<T>(out, include_inactive);
  }
  void attach_component(std::shared_ptr<Component> c, const std::type_info& type);

  std::string name_;
  std::string tag_;  // empty: no tag
  bool active_ = true;
  bool active_in_tree_ = true;
  bool destroyed_ = false;
  bool destroy_requested_ = false;
  std::unique_ptr<Transform> transform_;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  Scene* scene_ = nullptr;
};

// Shows or hides the object a reference names; nothing when it names none.
inline void set_shown(const Ref<SceneObject>& object, bool shown) {
  if (SceneObject* o = object.get()) o->set_active(shown);
}

template <class T>
T* Component::get_component() const {
  return object_->get_component<T>();
}

// ---- Scene services ------------------------------------------------------------------------

namespace scenes {

// A new, active object: under `parent`, or a root of the active scene.
SceneObject& create_object(std::string name, SceneObject* parent = nullptr, bool ui = false);
// A deep copy of `source` (a template or a scene object) under `parent` (or a root of the active
// scene). References inside the copied tree point into the copy; the copy's components are
// created, and enabled where active, at once.
SceneObject& copy_object(const SceneObject& source, SceneObject* parent = nullptr);

// Deferred to the end of the frame.
void destroy(SceneObject& object);
void destroy(Component& component);
// At once.
void destroy_now(SceneObject& object);
void destroy_now(Component& component);

// First active object with that name in the loaded scenes, or by path from a root ("A/B/C").
SceneObject* find(std::string_view name_or_path);
SceneObject* find_with_tag(std::string_view tag);
std::vector<SceneObject*> find_all_with_tag(std::string_view tag);
// Every root object of every loaded scene (the survivors' scene included).
std::vector<SceneObject*> roots();
// First enabled component of that class in the loaded scenes.
template <class T>
T* find_component(bool include_inactive = false) {
  for (SceneObject* r : roots())
    if (T* t = r->get_component_in_children<T>(include_inactive)) return t;
  return nullptr;
}
template <class T>
std::vector<T*> find_components(bool include_inactive = false) {
  std::vector<T*> out;
  for (SceneObject* r : roots())
    for (T* t : r->get_components_in_children<T>(include_inactive)) out.push_back(t);
  return out;
}

// First enabled component of the registered class (or a class derived from it) in the loaded scenes.
Component* find_component_by_class(std::string_view class_name);

// Scene list and loading. A request takes effect at the end of the frame: every object that does
// not survive is destroyed and the requested scene is built. Unknown names or indices are logged
// and ignored (the result is then false).
bool load(std::string_view name);
bool load(int build_index);
std::string active_name();
int active_index();
int scene_count();
// The name of the scene at a build index (empty when there is none).
std::string name_at(int build_index);
// The build index of the scene of that name, or -1.
int index_of(std::string_view name);

}  // namespace scenes

struct Scene {
  std::string name;
  int build_index = -1;
  std::vector<std::shared_ptr<SceneObject>> roots;
};

}  // namespace kestrava
