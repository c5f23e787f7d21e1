#pragma once
// The component class registry. Every component class registers its public fields by their exact
// names, with a type, and its public operations (no argument, or one string) by name, so that scene
// data, theme data, buttons, animation events and the host protocol reach them.
//
// Each engine module and each core folder registers its classes in one registration function,
// which the engine's start-up runs (the core's are handed to it by app/):
//
//   void register_theme_classes() {
//     kestrava::define_class<ThemePrepare>("ThemePrepare", [](auto& c) {
//       c.field("isVideoLopp", &ThemePrepare::isVideoLopp);
//       c.operation("replayTheme", &ThemePrepare::replayTheme);
//       c.operation("GetSelectedImgPath", &ThemePrepare::GetSelectedImgPath);  // one string
//       c.class_value("instance", [] { return kestrava::Json(...); });
//     });
//   }
//
// Registering a class again (the same C++ class under the same name) changes nothing; a name
// taken by another class, or a class under a second name, is a std::logic_error.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "common/vector_math.h"
#include "platform/asset.h"
#include "platform/json.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/shaders.h"

namespace kestrava {

// A value that does not fit its field. The data loader adds the file, object path and field.
struct FieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a field value needs from the data it is read from: object paths inside the same tree
// ("Root/Child", root name first) and assets by package path.
class DataContext {
 public:
  virtual ~DataContext() = default;
  virtual SceneObject* resolve_object(std::string_view path) = 0;
  virtual std::shared_ptr<Asset> resolve_asset(std::string_view path) = 0;
};

// Where copied references go: targets inside the copied tree map to their copies.
struct RefRemap {
  std::unordered_map<const SceneObject*, SceneObject*> objects;
  std::unordered_map<const Component*, Component*> components;
  template <class T>
  T* map(T* target) const;
};

// Names of an enumeration's members in value order (0, 1, 2, ...); specialise for each field enum.
// A specialisation with `static constexpr bool any_value = true` also takes any 32-bit number that
// names no member (data written where such values mean "none of them").
template <class E>
struct EnumNames;

template <class E>
concept OpenEnum = requires { requires EnumNames<E>::any_value; };

// How a field type reads, writes and copies itself.
template <class T, class Enable = void>
struct FieldCodec {
  // Records and any other type nlohmann::json converts.
  static std::string type_name() { return "record"; }
  static Json save(const T& v) { return Json(v); }
  static void load(T& v, const Json& j, DataContext&) {
    try {
      v = j.get<T>();
    } catch (const FieldError&) {
      throw;  // a record's own reader already says where and what
    } catch (const std::exception& e) {
      throw FieldError(std::string("not a valid record: ") + e.what());
    }
  }
  static void copy(const T& src, T& dst, const RefRemap&) { dst = src; }
};

namespace detail {
[[noreturn]] inline void wrong_type(const char* expected, const Json& j) {
  throw FieldError(std::string("expected ") + expected + ", got " + j.dump());
}
inline float number(const Json& j, const char* expected) {
  if (!j.is_number()) wrong_type(expected, j);
  return j.get<float>();
}
}  // namespace detail

template <class T>
struct PlainCodec {
  static void copy(const T& src, T& dst, const RefRemap&) { dst = src; }
};

template <>
struct FieldCodec<bool> : PlainCodec<bool> {
  static std::string type_name() { return "bool"; }
  static Json save(bool v) { return v; }
  static void load(bool& v, const Json& j, DataContext&);
};

template <>
struct FieldCodec<std::int32_t> : PlainCodec<std::int32_t> {
  static std::string type_name() { return "int"; }
  static Json save(std::int32_t v) { return v; }
  static void load(std::int32_t& v, const Json& j, DataContext&);
};

template <>
struct FieldCodec<float> : PlainCodec<float> {
  static std::string type_name() { return "float"; }
  static Json save(float v) { return v; }
  static void load(float& v, const Json& j, DataContext&);
};

template <>
struct FieldCodec<std::string> : PlainCodec<std::string> {
  static std::string type_name() { return "string"; }
  static Json save(const std::string& v) { return v; }
  static void load(std::string& v, const Json& j, DataContext&);
};

template <>
struct FieldCodec<Vec2> : PlainCodec<Vec2> {
  static std::string type_name() { return "vec2"; }
  static Json save(Vec2 v) { return Json::array({v.x, v.y}); }
  static void load(Vec2& v, const Json& j, DataContext&);
};

template <>
struct FieldCodec<Vec3> : PlainCodec<Vec3> {
  static std::string type_name() { return "vec3"; }
  static Json save(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
  static void load(Vec3& v, const Json& j, DataContext&);
};

template <>
struct FieldCodec<Vec4> : PlainCodec<Vec4> {
  static std::string type_name() { return "vec4"; }
  static Json save(Vec4 v) { return Json::array({v.x, v.y, v.z, v.w}); }
  static void load(Vec4& v, const Json& j, DataContext&);
};

template <>
struct FieldCodec<Quat> : PlainCodec<Quat> {
  static std::string type_name() { return "quaternion"; }
  static Json save(Quat q) { return Json::array({q.x, q.y, q.z, q.w}); }
  static void load(Quat& q, const Json& j, DataContext&);
};

template <>
struct FieldCodec<Rect> : PlainCodec<Rect> {
  static std::string type_name() { return "rect"; }
  static Json save(Rect r) { return Json::array({r.x, r.y, r.width, r.height}); }
  static void load(Rect& r, const Json& j, DataContext&);
};

// Colours: [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
Color parse_color(const Json& j);
template <>
struct FieldCodec<Color> : PlainCodec<Color> {
  static std::string type_name() { return "color"; }
  static Json save(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }
  static void load(Color& c, const Json& j, DataContext&) { c = parse_color(j); }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> : PlainCodec<E> {
  static std::string type_name() { return "enum"; }
  static Json save(E v) {
    auto i = static_cast<std::size_t>(v);
    const auto& names = EnumNames<E>::names;
    if (i < std::size(names)) return std::string(names[i]);
    return static_cast<std::int64_t>(v);
  }
  static void load(E& v, const Json& j, DataContext&) {
    const auto& names = EnumNames<E>::names;
    if (j.is_string()) {
      for (std::size_t i = 0; i < std::size(names); ++i)
        if (names[i] == j.get<std::string>()) {
          v = static_cast<E>(i);
          return;
        }
      std::string all;
      for (auto n : names) all += (all.empty() ? "" : ", ") + std::string(n);
      throw FieldError("unknown member " + j.dump() + " (members: " + all + ")");
    }
    if (j.is_number_integer()) {
      auto i = j.get<std::int64_t>();
      if constexpr (OpenEnum<E>) {
        if (i < INT32_MIN || i > INT32_MAX) throw FieldError("member number out of 32-bit range: " + j.dump());
        v = static_cast<E>(static_cast<std::int32_t>(i));
        return;
      }
      if (i < 0 || static_cast<std::size_t>(i) >= std::size(names))
        throw FieldError("member number out of range: " + j.dump());
      v = static_cast<E>(i);
      return;
    }
    detail::wrong_type("enumeration member name or number", j);
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static std::string type_name() { return "list<" + FieldCodec<T>::type_name() + ">"; }
  static Json save(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(FieldCodec<T>::save(e));
    return a;
  }
  static void load(std::vector<T>& v, const Json& j, DataContext& ctx) {
    if (!j.is_array()) detail::wrong_type("array", j);
    std::vector<T> out(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        FieldCodec<T>::load(out[i], j[i], ctx);
      } catch (const FieldError& e) {
        throw FieldError("[" + std::to_string(i) + "]: " + e.what());
      }
    }
    v = std::move(out);
  }
  static void copy(const std::vector<T>& src, std::vector<T>& dst, const RefRemap& remap) {
    dst.resize(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) FieldCodec<T>::copy(src[i], dst[i], remap);
  }
};

// A reference to a scene object: its path ("Root/Child") or null.
template <>
struct FieldCodec<Ref<SceneObject>> {
  static std::string type_name() { return "object"; }
  static Json save(const Ref<SceneObject>& r);
  static void load(Ref<SceneObject>& r, const Json& j, DataContext& ctx);
  static void copy(const Ref<SceneObject>& src, Ref<SceneObject>& dst, const RefRemap& remap) {
    dst = Ref<SceneObject>(remap.map(src.get()));
  }
};

namespace detail {
// Finds the component a reference names: {"path": ..., "class": ...} or a bare path (the first
// component of the field's type). Throws FieldError.
Component* resolve_component(const Json& j, DataContext& ctx, const std::function<bool(Component*)>& fits,
                             const char* expected);
Json save_component_ref(const Component* c);
}  // namespace detail

// A reference to a component of class T (or derived): {"path": "Root/Child", "class": "Image"},
// a bare path (the first fitting component), or null.
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static std::string type_name() { return "component"; }
  static Json save(const Ref<T>& r) { return detail::save_component_ref(r.get()); }
  static void load(Ref<T>& r, const Json& j, DataContext& ctx) {
    Component* c = detail::resolve_component(
        j, ctx, [](Component* c) { return dynamic_cast<T*>(c) != nullptr; }, "component reference");
    r = Ref<T>(dynamic_cast<T*>(c));
  }
  static void copy(const Ref<T>& src, Ref<T>& dst, const RefRemap& remap) {
    dst = Ref<T>(remap.map(src.get()));
  }
};

// A reference to an asset: its path in the package, or null.
template <class T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static std::string type_name() { return "asset"; }
  static Json save(const std::shared_ptr<T>& a) { return a ? Json(a->path) : Json(nullptr); }
  static void load(std::shared_ptr<T>& a, const Json& j, DataContext& ctx) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
      a.reset();
      return;
    }
    if (!j.is_string()) detail::wrong_type("asset path", j);
    auto any = ctx.resolve_asset(j.get<std::string>());
    if (!any) throw FieldError("no asset at " + j.dump());
    auto typed = std::dynamic_pointer_cast<T>(any);
    if (!typed) throw FieldError("asset " + j.dump() + " is a " + std::string(any->asset_kind()) + ", not the field's kind");
    a = std::move(typed);
  }
  static void copy(const std::shared_ptr<T>& src, std::shared_ptr<T>& dst, const RefRemap&) { dst = src; }
};

// A shader, named as installed ("Custom/Distortion"): a name installed only on another platform reads
// as none (the component then runs without it); a name installed nowhere is an error.
template <>
struct FieldCodec<std::shared_ptr<Shader>> {
  static std::string type_name() { return "shader"; }
  static Json save(const std::shared_ptr<Shader>& s) { return s ? Json(s->name) : Json(nullptr); }
  static void load(std::shared_ptr<Shader>& s, const Json& j, DataContext&) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
      s.reset();
      return;
    }
    if (!j.is_string()) detail::wrong_type("shader name", j);
    const std::string name = j.get<std::string>();
    s = find_shader(name);
    if (s || find_shader(name, ShaderPlatform::android) || find_shader(name, ShaderPlatform::desktop)) return;
    throw FieldError("no shader named " + j.dump());
  }
  static void copy(const std::shared_ptr<Shader>& src, std::shared_ptr<Shader>& dst, const RefRemap&) { dst = src; }
};

// ---- Class descriptions ----------------------------------------------------------------------

struct FieldInfo {
  std::string name;
  std::string type;
  std::function<Json(const Component&)> get;
  std::function<void(Component&, const Json&, DataContext&)> set;  // throws FieldError
  std::function<void(const Component& src, Component& dst, const RefRemap&)> copy;
  // The member itself, for engine code that writes a field every frame (animators) without the
  // JSON round trip; empty for fields reached through a getter and setter.
  std::function<void*(Component&)> address;
  std::type_index value_type = typeid(void);  // the field's C++ type
  // What the field takes beyond its type, for catalogues: an enumeration's members (empty: any
  // value of the type), and the component class a reference (or a list of them) must be.
  std::function<std::vector<std::string>()> allowed;
  std::type_index referenced_type = typeid(void);
};

struct OperationInfo {
  std::string name;
  bool takes_string = false;
  std::function<void(Component&, const std::string&)> call;
};

// A class-wide (static) value, such as a class's `instance`.
struct ClassValueInfo {
  std::string name;
  std::function<Json()> get;
  std::function<void(const Json&)> set;  // empty: read-only
};

struct ClassInfo {
  std::string name;
  std::string base;  // registered base class whose fields and operations this class has too
  std::type_index type = typeid(void);
  std::function<std::shared_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  std::vector<ClassValueInfo> class_values;
  // For each class-level instance reference: empties it when it names the given component.
  std::vector<std::function<void(const Component&)>> forget_instance;
};

namespace registry {

// Throws std::logic_error for a name or a class registered differently before (see above). The
// engine's look-ups over the registered classes are in engine/scene/class_registry.h.
void add(ClassInfo info);

}  // namespace registry

namespace detail {
template <class F>
struct AllowedValues {
  static std::vector<std::string> get() { return {}; }
};
template <class E>
  requires std::is_enum_v<E>
struct AllowedValues<E> {
  static std::vector<std::string> get() {
    std::vector<std::string> out;
    for (auto n : EnumNames<E>::names) out.emplace_back(n);
    return out;
  }
};
template <class T>
struct AllowedValues<std::vector<T>> : AllowedValues<T> {};

// The component class a reference field (or a list of them) takes; void for other fields.
template <class F>
struct ReferencedType {
  static std::type_index get() { return typeid(void); }
};
template <class T>
  requires std::is_base_of_v<Component, T>
struct ReferencedType<Ref<T>> {
  static std::type_index get() { return typeid(T); }
};
template <class T>
struct ReferencedType<std::vector<T>> : ReferencedType<T> {};
}  // namespace detail

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  ClassBuilder& base(std::string name) {
    info_.base = std::move(name);
    return *this;
  }

  template <class F, class Owner>
  ClassBuilder& field(std::string name, F Owner::*member) {
    static_assert(std::is_base_of_v<Owner, T>);
    FieldInfo f;
    f.name = std::move(name);
    f.type = FieldCodec<F>::type_name();
    f.get = [member](const Component& c) { return FieldCodec<F>::save(static_cast<const T&>(c).*member); };
    f.set = [member](Component& c, const Json& j, DataContext& ctx) {
      FieldCodec<F>::load(static_cast<T&>(c).*member, j, ctx);
    };
    f.copy = [member](const Component& s, Component& d, const RefRemap& remap) {
      FieldCodec<F>::copy(static_cast<const T&>(s).*member, static_cast<T&>(d).*member, remap);
    };
    f.address = [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); };
    f.value_type = typeid(F);
    f.allowed = &detail::AllowedValues<F>::get;
    f.referenced_type = detail::ReferencedType<F>::get();
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field reached through a getter and setter (properties such as a text's content).
  template <class F>
  ClassBuilder& property(std::string name, std::function<F(const T&)> get, std::function<void(T&, F)> set) {
    FieldInfo f;
    f.name = std::move(name);
    f.type = FieldCodec<F>::type_name();
    f.get = [get](const Component& c) { return FieldCodec<F>::save(get(static_cast<const T&>(c))); };
    f.set = [set](Component& c, const Json& j, DataContext& ctx) {
      F v{};
      FieldCodec<F>::load(v, j, ctx);
      set(static_cast<T&>(c), std::move(v));
    };
    f.copy = [get, set](const Component& s, Component& d, const RefRemap& remap) {
      F v{};
      FieldCodec<F>::copy(get(static_cast<const T&>(s)), v, remap);
      set(static_cast<T&>(d), std::move(v));
    };
    f.value_type = typeid(F);
    f.allowed = &detail::AllowedValues<F>::get;
    f.referenced_type = detail::ReferencedType<F>::get();
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field the engine keeps (what the renderer found): read like any other; a write, from a
  // template or a host, is refused, and a copy starts from the member's default.
  template <class F, class Owner>
  ClassBuilder& read_only(std::string name, F Owner::*member) {
    static_assert(std::is_base_of_v<Owner, T>);
    FieldInfo f;
    f.name = std::move(name);
    f.type = FieldCodec<F>::type_name();
    f.get = [member](const Component& c) { return FieldCodec<F>::save(static_cast<const T&>(c).*member); };
    f.set = [](Component&, const Json&, DataContext&) { throw FieldError("is read-only"); };
    f.copy = [](const Component&, Component&, const RefRemap&) {};
    f.value_type = typeid(F);
    f.allowed = &detail::AllowedValues<F>::get;
    f.referenced_type = detail::ReferencedType<F>::get();
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class Owner>
  ClassBuilder& operation(std::string name, void (Owner::*fn)()) {
    info_.operations.push_back(
        {std::move(name), false, [fn](Component& c, const std::string&) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  template <class Owner>
  ClassBuilder& operation(std::string name, void (Owner::*fn)(std::string)) {
    info_.operations.push_back(
        {std::move(name), true, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); }});
    return *this;
  }
  template <class Owner>
  ClassBuilder& operation(std::string name, void (Owner::*fn)(const std::string&)) {
    info_.operations.push_back(
        {std::move(name), true, [fn](Component& c, const std::string& a) { (static_cast<T&>(c).*fn)(a); }});
    return *this;
  }

  // A class-level reference to the live component (`instance`), read as its object's path. It is
  // emptied as soon as its component (or an object above it) is asked to be destroyed.
  template <class R>
  ClassBuilder& instance_reference(std::string name, Ref<R>* ref) {
    info_.forget_instance.push_back([ref](const Component& c) {
      if (static_cast<const Component*>(ref->get()) == &c) ref->reset();
    });
    return class_value(std::move(name), [ref] {
      R* r = ref->get();
      return r ? Json(r->object().path()) : Json(nullptr);
    });
  }

  ClassBuilder& class_value(std::string name, std::function<Json()> get, std::function<void(const Json&)> set = {}) {
    info_.class_values.push_back({std::move(name), std::move(get), std::move(set)});
    return *this;
  }

 private:
  ClassInfo& info_;
};

template <class T>
bool define_class(std::string name, const std::function<void(ClassBuilder<T>&)>& describe) {
  ClassInfo info;
  info.name = std::move(name);
  info.type = typeid(T);
  if constexpr (!std::is_abstract_v<T>) info.create = [] { return std::make_shared<T>(); };
  ClassBuilder<T> b(info);
  describe(b);
  registry::add(std::move(info));
  return true;
}

template <class T>
T* RefRemap::map(T* target) const {
  if (!target) return nullptr;
  if constexpr (std::is_base_of_v<SceneObject, T>) {
    auto it = objects.find(target);
    return it == objects.end() ? target : it->second;
  } else {
    auto it = components.find(target);
    return it == components.end() ? target : static_cast<T*>(it->second);
  }
}

}  // namespace kestrava
