/*
 * Reads and changes values of the running engine for JSON commands, and turns the results into
 * JSON for replies. A command's "class", "object" and "component" fields select a class-wide
 * value, a scene object's own field or a component's field; get_value and set_value share that
 * choice and the need_ lookups behind it. A failed lookup or a value of the wrong kind is thrown
 * as CommandError with text for the sender. Numbers on their way out pass through the tidy_
 * helpers. The only state kept here is two constant tables built on first use; everything else is
 * read from the live engine on each call.
 */
#include "engine/host_driver/protocol_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>

#include "common/frame_time.h"
#include "engine/archive/loaded_resources.h"
#include "engine/scene/class_registry.h"
#include "platform/app.h"
#include "platform/component_registry.h"

namespace kestrava::host_driver {

namespace {

// The shortest text of a float, read back as a double: 0.1f is written 0.1, not 0.10000000149011612.
double tidy_float(float f) {
  // The shortest form of a float takes far fewer than 32 characters, so there is room for the
  // terminating zero that strtod needs.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  if (ec != std::errc()) return f;
  *end = '\0';
  return std::strtod(buf, nullptr);
}

// A double that equals some float exactly is taken for a widened float and shortened:
// 0.10000000149011612 becomes 0.1. A double with no exact float, such as 0.1 itself, keeps its
// full precision.
Line tidy_number(double d) {
  if (!std::isfinite(d)) return nullptr;  // JSON has no NaN or infinity
  float f = static_cast<float>(d);
  if (static_cast<double>(f) == d) return tidy_float(f);
  return d;
}

// Reads references of `set` values from the loaded scenes; assets come only from packages.
class LoadedScenesContext : public DataContext {
 public:
  // A path that matches nothing in the loaded scenes gives null; what that means for the field is
  // left to the field's setter.
  SceneObject* resolve_object(std::string_view path) override { return scenes::find(path); }
  std::shared_ptr<Asset> resolve_asset(std::string_view) override { return nullptr; }
};

const FieldInfo& need_field(const Component& comp, const std::string& field) {
  const ClassInfo* info = class_of(comp);
  if (!info) throw CommandError("component " + comp.class_name() + " is not registered");
  const FieldInfo* f = registry::find_field(*info, field);
  if (!f) throw CommandError(info->name + " has no field \"" + field + "\"");
  return *f;
}

// Components read as their object's path.
Line field_to_line(const FieldInfo& f, const Json& j) {
  // Only an object with a "path" key is reduced to that path; anything else, such as null for an
  // empty reference, passes through unchanged.
  auto path_of = [](const Json& ref) -> Json {
    if (ref.is_object() && ref.contains("path")) return ref["path"];
    return ref;
  };
  if (f.type == "component") return to_line(path_of(j));
  if (f.type == "list<component>" && j.is_array()) {
    Json a = Json::array();
    for (const Json& e : j) a.push_back(path_of(e));
    return to_line(a);
  }
  return to_line(j);
}

// One entry of the table below. Both functions work on the engine at the time of the call, so the
// table holds no values that could go stale.
struct EngineValue {
  std::function<Line()> get;
  std::function<void(const Line&)> set;  // empty: read-only
};

// A number written as 3.0 is refused, since JSON parsing makes it a float. The range is checked in
// 64 bits before narrowing: 3000000000 is reported as out of range instead of wrapping to a
// negative number.
std::int32_t int_value(const Line& v, const char* what) {
  if (!v.is_number_integer()) throw CommandError(std::string(what) + " is an integer, got " + dump_text(v));
  auto w = v.get<std::int64_t>();
  if (w < INT32_MIN || w > INT32_MAX) throw CommandError(std::string(what) + " is out of range: " + dump_text(v));
  return static_cast<std::int32_t>(w);
}

const std::map<std::string, std::map<std::string, EngineValue>>& engine_values() {
  static const std::map<std::string, std::map<std::string, EngineValue>> table = {
      {"Time",
       {{"timeScale",
         {[] { return tidy_number(time::scale()); },
          [](const Line& v) {
            // The sign is checked here and the upper limit in need_float_value, whose message
            // starts with the text passed to it.
            if (!v.is_number() || v.get<double>() < 0) throw CommandError("Time.timeScale is a number of at least 0");
            time::set_scale(need_float_value(v, "Time.timeScale is a 32-bit float"));
          }}},
        {"frameCount", {[] { return Line(time::frame_count()); }, {}}},
        {"time", {[] { return tidy_number(time::now()); }, {}}},
        {"deltaTime", {[] { return tidy_number(time::delta()); }, {}}}}},
      {"Screen",
       {{"width",
         {[] { return Line(screen::width()); },
          [](const Line& v) {
            int w = int_value(v, "Screen.width");
            if (w <= 0) throw CommandError("Screen.width must be above 0");
            // The engine sets width, height and full screen together, so the two that the command
            // does not change are read back and passed on.
            screen::set_resolution(w, screen::height(), screen::full_screen());
          }}},
        {"height",
         {[] { return Line(screen::height()); },
          [](const Line& v) {
            int h = int_value(v, "Screen.height");
            if (h <= 0) throw CommandError("Screen.height must be above 0");
            screen::set_resolution(screen::width(), h, screen::full_screen());
          }}},
        {"sleepTimeout",
         {[] { return Line(screen::sleep_timeout()); },
          [](const Line& v) { screen::set_sleep_timeout(int_value(v, "Screen.sleepTimeout")); }}}}},
      {"Scene",
       {{"name", {[] { return Line(scenes::active_name()); }, {}}},
        {"index", {[] { return Line(scenes::active_index()); }, {}}},
        {"count", {[] { return Line(scenes::scene_count()); }, {}}}}},
      {"Resources",
       {{"held", {[] { return Line(archive::loaded_resource_count()); }, {}}},
        {"live", {[] { return Line(archive::live_resource_count()); }, {}}}}},
  };
  return table;
}

enum class Target { component, object, class_wide };

// Decides from which fields are present, not from their values. A "component" without an "object"
// ends at the missing "object" error.
Target target_of(const Line& cmd) {
  bool has_class = cmd.contains("class"), has_object = cmd.contains("object");
  if (has_class && has_object) throw CommandError("give either \"class\" or \"object\", not both");
  if (has_class) {
    if (cmd.contains("component")) throw CommandError("\"component\" goes with \"object\", not with \"class\"");
    return Target::class_wide;
  }
  if (!has_object) throw CommandError("missing field \"object\" (or \"class\" for class-wide values)");
  return cmd.contains("component") ? Target::component : Target::object;
}

Line children_of(const SceneObject& o) {
  Line a = Line::array();
  // A destroyed child can still be in its parent's list, so it is filtered out here.
  for (auto& ch : o.children())
    if (!ch->is_destroyed()) a.push_back(ch->name());
  return a;
}

}  // namespace

// Copies the value recursively so that floats at any depth are tidied; a plain dump would write a
// widened 0.1f with all its digits.
Line to_line(const Json& j) {
  switch (j.type()) {
    case Json::value_t::object: {
      Line o = Line::object();
      for (auto it = j.begin(); it != j.end(); ++it) o[it.key()] = to_line(it.value());
      return o;
    }
    case Json::value_t::array: {
      Line a = Line::array();
      for (const Json& e : j) a.push_back(to_line(e));
      return a;
    }
    case Json::value_t::number_float:
      return tidy_number(j.get<double>());
    case Json::value_t::string:
      return j.get_ref<const std::string&>();  // as it is: the output writes its bytes, valid or not
    case Json::value_t::boolean:
      return j.get<bool>();
    case Json::value_t::number_integer:
      return j.get<std::int64_t>();
    // Unsigned numbers have their own case because those above the signed 64-bit maximum would not
    // survive a signed conversion.
    case Json::value_t::number_unsigned:
      return j.get<std::uint64_t>();
    default:
      // Null ends up here and is converted through its text.
      return Line::parse(j.dump());
  }
}

// Goes through text, so bytes that are not valid UTF-8 reach the setter as replacement characters.
Json from_line(const Line& j) { return parse_json(dump_text(j)); }

// Writes one line without escaping non-ASCII text. The library's default is to throw on invalid
// UTF-8; replacing the bad bytes lets an error message quote any value.
std::string dump_text(const Line& value) { return value.dump(-1, ' ', false, Line::error_handler_t::replace); }

// A NUL would end the text early wherever it is read as a C string. Each one becomes six visible
// characters, so "a", NUL, "b" grows from 3 bytes to 8.
std::string CommandError::visible_nuls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\0') out += "\\u0000";
    else out += ch;
  }
  return out;
}

std::string need_path(const Line& cmd, const char* field) {
  std::string path = need_string(cmd, field);
  // File functions that take C strings would stop at the NUL and use a different, shorter name.
  if (path.find('\0') != std::string::npos)
    throw CommandError(std::string("\"") + field + "\" holds a NUL character, which no file name can: " + path);
  return path;
}

float need_float_value(const Line& v, const std::string& what) {
  if (!v.is_number()) throw CommandError(what + " is a number, got " + dump_text(v));
  const double d = v.get<double>();
  // Checked while still a double, because converting a value beyond the float range is undefined.
  // 1e39 is refused, while 1e-50 passes and becomes 0.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    throw CommandError(what + ": " + dump_text(v) + " is out of range");
  return static_cast<float>(d);
}

// The host protocol's words for a command's field that is missing or of the wrong kind.
const PlainWording& command_wording() {
  static const PlainWording w{
      [](std::string_view name) { return "missing field \"" + std::string(name) + "\""; },
      [](std::string_view name, std::string_view expected, std::string_view got) {
        return "\"" + std::string(name) + "\" must be " + std::string(expected) + ", got " + std::string(got);
      }};
  return w;
}

std::string need_string(const Line& cmd, const char* field) {
  try {
    return plain_required_text(cmd, "command", field, command_wording());
  } catch (const std::invalid_argument& e) {
    throw CommandError(e.what());
  }
}

// Both bounds are inclusive: with min 1 and max 10, the values 1 and 10 pass, and 0 and 11 throw.
std::int64_t need_int(const Line& cmd, const char* field, std::int64_t min, std::int64_t max) {
  std::int64_t i = 0;
  try {
    i = plain_required_integer(cmd, "command", field, command_wording());
  } catch (const std::invalid_argument& e) {
    throw CommandError(e.what());
  }
  if (i < min) throw CommandError(std::string("\"") + field + "\" must be at least " + std::to_string(min));
  if (i > max)
    throw CommandError(std::string("\"") + field + "\" must be at most " + std::to_string(max) + ", got " +
                       std::to_string(i));
  return i;
}

SceneObject& need_object(const std::string& name) {
  SceneObject* o = scenes::find(name);
  if (!o) throw CommandError("no scene object \"" + name + "\" in the loaded scenes");
  return *o;
}

Component& need_component(SceneObject& object, const std::string& class_name) {
  // The class is checked before the object, so a misspelled class name gets a different error from
  // a known class that this object lacks.
  if (!registry::find(class_name)) throw CommandError("unknown component class \"" + class_name + "\"");
  Component* c = object.get_component(class_name);
  if (!c) throw CommandError("\"" + object.path() + "\" has no " + class_name);
  return *c;
}

// The component field a command names by "object", "component" and "field".
struct ComponentField {
  // These are references, not copies, so the pair must not outlive the component.
  Component& component;
  const FieldInfo& field;
};

// Looks up object, component and field in that order; the error names the first one that fails.
ComponentField need_component_field(const Line& cmd, const std::string& field) {
  SceneObject& o = need_object(need_string(cmd, "object"));
  Component& c = need_component(o, need_string(cmd, "component"));
  return {c, need_field(c, field)};
}

// An engine's own class-wide value ("Time", "Screen", "Scene", "Resources"), or null when `cls` is not one.
const EngineValue* find_engine_value(const std::string& cls, const std::string& field) {
  auto& ev = engine_values();
  auto it = ev.find(cls);
  if (it == ev.end()) return nullptr;
  auto v = it->second.find(field);
  // A class in the engine's table never falls through to the registry: an unknown field is an
  // error here, even if a registered class has the same name.
  if (v == it->second.end()) throw CommandError(cls + " has no value \"" + field + "\"");
  return &v->second;
}

// A registered class's class-wide value.
const ClassValueInfo& need_class_value(const std::string& cls, const std::string& field) {
  const ClassInfo* info = registry::find(cls);
  if (!info) throw CommandError("unknown class \"" + cls + "\"");
  const ClassValueInfo* v = registry::find_class_value(*info, field);
  if (!v) throw CommandError(cls + " has no class-wide value \"" + field + "\"");
  return *v;
}

Line get_value(const Line& cmd) {
  std::string field = need_string(cmd, "field");
  switch (target_of(cmd)) {
    case Target::component: {
      ComponentField t = need_component_field(cmd, field);
      return field_to_line(t.field, t.field.get(t.component));
    }
    case Target::object: {
      SceneObject& o = need_object(need_string(cmd, "object"));
      if (field == "name") return o.name();
      if (field == "tag") return o.tag();
      if (field == "active") return o.active_self();
      if (field == "activeInHierarchy") return o.active_in_hierarchy();
      if (field == "children") return children_of(o);
      throw CommandError("scene objects have the fields name, tag, active, activeInHierarchy and children, not \"" +
                         field + "\" (give \"component\" for a component's field)");
    }
    case Target::class_wide: {
      std::string cls = need_string(cmd, "class");
      // The engine's own classes are tried first; null sends the lookup on to the registered
      // classes.
      if (const EngineValue* v = find_engine_value(cls, field)) return v->get();
      return to_line(need_class_value(cls, field).get());
    }
  }
  // Every case above returns or throws, so this only gives the function an end value.
  return nullptr;
}

// Takes the new value apart from the command and reports failure only by throwing.
void set_value(const Line& cmd, const Line& value) {
  std::string field = need_string(cmd, "field");
  switch (target_of(cmd)) {
    case Target::component: {
      ComponentField t = need_component_field(cmd, field);
      // Lets the setter turn a path in the value into a live scene object; it lasts only for this
      // call.
      LoadedScenesContext ctx;
      try {
        t.field.set(t.component, from_line(value), ctx);
      } catch (const FieldError& e) {
        // The setter's own message does not have to say where it happened, so class and field are
        // put in front.
        throw CommandError(t.component.class_name() + "." + field + ": " + e.what());
      }
      return;
    }
    case Target::object: {
      SceneObject& o = need_object(need_string(cmd, "object"));
      if (field == "name" || field == "tag") {
        // The type is checked first because the JSON library's own conversion would throw a
        // different exception, not a CommandError.
        if (!value.is_string()) throw CommandError("\"" + field + "\" is a string, got " + dump_text(value));
        if (field == "name")
          o.set_name(value.get<std::string>());
        else
          o.set_tag(value.get<std::string>());
        return;
      }
      if (field == "active") {
        if (!value.is_boolean()) throw CommandError("\"active\" is true or false, got " + dump_text(value));
        o.set_active(value.get<bool>());
        return;
      }
      // Fields that can be read but not set get their own message, apart from names that do not
      // exist.
      if (field == "activeInHierarchy" || field == "children")
        throw CommandError("\"" + field + "\" of a scene object is read-only");
      throw CommandError("scene objects have the fields name, tag and active to set, not \"" + field + "\"");
    }
    case Target::class_wide: {
      std::string cls = need_string(cmd, "class");
      if (const EngineValue* v = find_engine_value(cls, field)) {
        // An empty function marks a read-only value, and calling it would throw
        // std::bad_function_call.
        if (!v->set) throw CommandError(cls + "." + field + " is read-only");
        v->set(value);
        return;
      }
      const ClassValueInfo& v = need_class_value(cls, field);
      if (!v.set) throw CommandError(cls + "." + field + " is read-only");
      // Whatever standard exception a registered setter throws becomes a CommandError that names
      // the value.
      try {
        v.set(from_line(value));
      } catch (const std::exception& e) {
        throw CommandError(cls + "." + field + ": " + e.what());
      }
      return;
    }
  }
}

// Recurses through the children. A destroyed object is left out together with everything below it.
// "active" is the object's own flag, so a child under an inactive parent can still show true.
Line object_tree(const SceneObject& o) {
  Line node = Line::object();
  node["name"] = o.name();
  node["active"] = o.active_self();
  Line comps = Line::array();
  for (auto& c : o.components())
    if (!c->is_destroyed()) comps.push_back(c->class_name());
  node["components"] = std::move(comps);
  Line kids = Line::array();
  for (auto& ch : o.children())
    if (!ch->is_destroyed()) kids.push_back(object_tree(*ch));
  node["children"] = std::move(kids);
  return node;
}

Line setting_to_line(const settings::Value& value) {
  if (auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (auto* f = std::get_if<float>(&value)) {
    // tidy_float does not check for NaN or infinity, so they become null here, as in tidy_number.
    if (!std::isfinite(*f)) return nullptr;
    return tidy_float(*f);
  }
  return std::get<std::string>(value);
}

}  // namespace kestrava::host_driver
