/*
 * Holds the registered component classes in one process-wide registry and answers look-ups by
 * climbing from a class to its bases, one base name at a time. Operations called by name are
 * resolved through the same climb, starting from the component's actual type. The JSON readers for
 * colours, objects and component references are here too; component references use the registry to
 * match class names against bases. Classes are added but not removed, so the pointers handed out
 * stay good.
 */
#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/scene/world_state.h"

namespace kestrava {
namespace {

struct Registry {
  // The transparent comparison lets a string_view be looked up without building a string. Map
  // nodes do not move, so ClassInfo pointers survive later registrations.
  std::map<std::string, ClassInfo, std::less<>> by_name;
  std::unordered_map<std::type_index, std::string> by_type;
};

Registry& reg() {
  // Built on first use, so a class may register during static initialization whatever the order of
  // the source files.
  static Registry r;
  return r;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace registry {

void add(ClassInfo info) {
  Registry& r = reg();
  // Registration functions may run once per engine start: the same class again is kept as it was.
  if (auto it = r.by_name.find(info.name); it != r.by_name.end()) {
    // The first entry stays untouched, so pointers already given out keep their contents.
    if (it->second.type == info.type) return;
    throw std::logic_error("the component class name \"" + info.name + "\" is registered for two different classes");
  }
  if (auto it = r.by_type.find(info.type); it != r.by_type.end())
    throw std::logic_error("the component class \"" + it->second + "\" is registered again as \"" + info.name + "\"");
  // One name may appear twice only if one variant takes a string and the other does not. This
  // check comes before both maps are written, so a refused class leaves no trace.
  for (std::size_t i = 0; i < info.operations.size(); ++i)
    for (std::size_t j = i + 1; j < info.operations.size(); ++j)
      if (info.operations[i].name == info.operations[j].name &&
          info.operations[i].takes_string == info.operations[j].takes_string)
        throw std::logic_error("the component class \"" + info.name + "\" registers the operation \"" +
                               info.operations[i].name + "\" twice with the same argument");
  r.by_type[info.type] = info.name;
  std::string name = info.name;
  r.by_name.emplace(std::move(name), std::move(info));
}

const ClassInfo* find(std::string_view class_name) {
  Registry& r = reg();
  auto it = r.by_name.find(class_name);
  return it == r.by_name.end() ? nullptr : &it->second;
}

const ClassInfo* find(const std::type_info& type) {
  Registry& r = reg();
  auto it = r.by_type.find(std::type_index(type));
  return it == r.by_type.end() ? nullptr : find(it->second);
}

std::vector<const ClassInfo*> all() {
  std::vector<const ClassInfo*> out;
  for (auto& [name, info] : reg().by_name) out.push_back(&info);
  return out;
}

const FieldInfo* find_field(const ClassInfo& c, std::string_view field) {
  // The nearest class wins: a field redeclared in a derived class hides the base's. The climb ends
  // at an empty base name or one that is not registered.
  for (const ClassInfo* k = &c; k; k = k->base.empty() ? nullptr : find(k->base))
    for (const auto& f : k->fields)
      if (f.name == field) return &f;
  return nullptr;
}

const OperationInfo* find_operation(const ClassInfo& c, std::string_view operation) {
  for (const ClassInfo* k = &c; k; k = k->base.empty() ? nullptr : find(k->base))
    for (const auto& o : k->operations)
      if (o.name == operation) return &o;
  return nullptr;
}

const OperationInfo* find_operation(const ClassInfo& c, std::string_view operation, bool with_argument) {
  // The whole chain is searched for the exact variant before falling back. If a class has "play"
  // without a string and its base has "play" with one, a call with an argument runs the base's.
  for (const ClassInfo* k = &c; k; k = k->base.empty() ? nullptr : find(k->base))
    for (const auto& o : k->operations)
      if (o.name == operation && o.takes_string == with_argument) return &o;
  return find_operation(c, operation);
}

const ClassValueInfo* find_class_value(const ClassInfo& c, std::string_view name) {
  for (const ClassInfo* k = &c; k; k = k->base.empty() ? nullptr : find(k->base))
    for (const auto& v : k->class_values)
      if (v.name == name) return &v;
  return nullptr;
}

std::vector<const FieldInfo*> fields_of(const ClassInfo& c) {
  std::vector<const ClassInfo*> chain;
  // The limit of 32 classes ends the climb even if base names form a loop.
  for (const ClassInfo* k = &c; k && chain.size() < 32; k = k->base.empty() ? nullptr : find(k->base))
    chain.push_back(k);
  std::vector<const FieldInfo*> out;
  // The chain was gathered from derived to base, so C, B, A is read backwards as A, B, C. A field
  // name declared at two levels is listed twice.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& f : (*it)->fields) out.push_back(&f);
  return out;
}

bool is_a(const ClassInfo& c, std::string_view ancestor) {
  int depth = 0;
  for (const ClassInfo* k = &c; k && depth < 32; k = k->base.empty() ? nullptr : find(k->base), ++depth)
    if (k->name == ancestor) return true;
  return false;
}

void forget_instances(const Component& c) {
  // Each registered class's callbacks receive the component, not just those of its own class,
  // since another class may hold the reference.
  for (auto& [name, info] : reg().by_name)
    for (const auto& forget : info.forget_instance) forget(c);
}

}  // namespace registry

Color parse_color(const Json& j) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() == 6 || s.size() == 8) {
      // Alpha starts at 1 and stays so when six digits are given: "#FF8000" becomes 1, 128/255
      // (about 0.502), 0, 1.
      float ch[4] = {1, 1, 1, 1};
      bool ok = true;
      for (std::size_t i = 0; i < s.size() / 2; ++i) {
        int hi = hex_digit(s[2 * i]), lo = hex_digit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) ok = false;
        // A bad digit gives a meaningless value here, but ok is then false and the channels are
        // dropped.
        ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) return {ch[0], ch[1], ch[2], ch[3]};
    }
    throw FieldError("expected colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + j.dump());
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float ch[4] = {1, 1, 1, 1};
    // Array channels are taken as they are, without dividing by 255; three entries leave alpha at
    // 1.
    for (std::size_t i = 0; i < j.size(); ++i) ch[i] = detail::number(j[i], "colour [r, g, b, a]");
    return {ch[0], ch[1], ch[2], ch[3]};
  }
  detail::wrong_type("colour [r, g, b, a] or \"#RRGGBBAA\"", j);
}

Json FieldCodec<Ref<SceneObject>>::save(const Ref<SceneObject>& r) {
  SceneObject* o = r.get();
  return o ? Json(o->path()) : Json(nullptr);
}

void FieldCodec<Ref<SceneObject>>::load(Ref<SceneObject>& r, const Json& j, DataContext& ctx) {
  // Null and an empty string both clear the reference; a path that finds nothing is an error and
  // leaves the old reference in place.
  if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
    r.reset();
    return;
  }
  std::string path;
  if (j.is_string())
    path = j.get<std::string>();
  else if (j.is_object() && j.contains("path") && j["path"].is_string())
    path = j["path"].get<std::string>();
  else
    detail::wrong_type("object path", j);
  SceneObject* o = ctx.resolve_object(path);
  if (!o) throw FieldError("no object at path \"" + path + "\"");
  r.reset(o);
}

namespace detail {

Component* resolve_component(const Json& j, DataContext& ctx, const std::function<bool(Component*)>& fits,
                             const char* expected) {
  if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) return nullptr;
  std::string path, cls;
  if (j.is_string()) {
    path = j.get<std::string>();
  } else if (j.is_object() && j.contains("path") && j["path"].is_string()) {
    path = j["path"].get<std::string>();
    if (j.contains("class")) {
      if (!j["class"].is_string()) wrong_type("class name", j["class"]);
      cls = j["class"].get<std::string>();
    }
  } else {
    wrong_type(expected, j);
  }
  SceneObject* o = ctx.resolve_object(path);
  if (!o) throw FieldError("no object at path \"" + path + "\"");
  // The first component in the object's order that passes both tests is taken. A class name also
  // matches derived classes, so naming a base finds a component of a subclass; an unregistered
  // component cannot match a name.
  for (auto& c : o->components()) {
    if (!fits(c.get())) continue;
    if (!cls.empty()) {
      const ClassInfo* info = class_of(*c);
      if (!info || !registry::is_a(*info, cls)) continue;
    }
    return c.get();
  }
  throw FieldError("object \"" + path + "\" has no " + (cls.empty() ? std::string("fitting component") : cls));
}

Json save_component_ref(const Component* c) {
  // A destroyed component is saved as null, which resolve_component reads back as no reference.
  if (!c || c->is_destroyed()) return nullptr;
  return Json{{"path", c->object().path()}, {"class", c->class_name()}};
}

}  // namespace detail

bool call_operation(Component& component, std::string_view operation, const std::string* argument) {
  const ClassInfo* info = class_of(component);
  if (!info) return false;
  // A pointer to an empty string still counts as an argument; only a null pointer asks for the
  // variant without one.
  const OperationInfo* op = registry::find_operation(*info, operation, argument != nullptr);
  if (!op) return false;
  static const std::string kNone;
  const HookRunning running;
  // Exceptions from the operation pass on to the caller, unlike those of lifecycle hooks.
  op->call(component, argument ? *argument : kNone);
  return true;
}

int call_operation(SceneObject& object, std::string_view operation, const std::string* argument) {
  int ran = 0;
  auto comps = object.components();  // the operation may add or remove components
  for (auto& c : comps) {
    // An operation run earlier in this loop may have destroyed a component that is still in the
    // copy.
    if (c->is_destroyed()) continue;
    if (call_operation(*c, operation, argument)) ++ran;
  }
  return ran;
}

}  // namespace kestrava
