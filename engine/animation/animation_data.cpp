#include "engine/animation/animation_data.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/animation/property_binding.h"
#include "platform/component_registry.h"

namespace kestrava::animation {

namespace {

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : "\n") + l;
  return s;
}

// Collects problems with their place in the data.
class Problems {
 public:
  explicit Problems(std::string_view file) : file_(file) {}
  void add(const std::string& where, const std::string& what) {
    std::string line = file_.empty() ? "" : file_ + ": ";
    if (!where.empty()) line += where + ": ";
    list_.push_back(line + what);
  }
  bool empty() const { return list_.empty(); }
  [[noreturn]] void raise() { throw AnimationDataError(std::move(list_)); }

 private:
  std::string file_;
  std::vector<std::string> list_;
};

std::string at(const std::string& base, const std::string& key) { return base.empty() ? key : base + "." + key; }
std::string at(const std::string& base, std::size_t i) { return base + "[" + std::to_string(i) + "]"; }

// Keys of an object not in `allowed` are mistakes (a misspelt "lenght" would silently be ignored).
void check_keys(const Json& j, std::initializer_list<const char*> allowed, const std::string& where, Problems& p) {
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known) {
      std::string list;
      for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      p.add(at(where, it.key()), "unknown key (known: " + list + ")");
    }
  }
}

bool read_number(const Json& j, const std::string& where, Problems& p, float& out) {
  if (!j.is_number()) {
    p.add(where, "expected a number, got " + j.dump());
    return false;
  }
  double d = j.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 3.4e38) {
    p.add(where, "number out of range: " + j.dump());
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

bool read_time(const Json& j, const std::string& where, Problems& p, float& out) {
  if (!read_number(j, where, p, out)) return false;
  if (out < 0) {
    p.add(where, "times are seconds from the clip's start and cannot be negative: " + j.dump());
    return false;
  }
  return true;
}

bool read_interpolation(const Json& j, const std::string& where, Problems& p, KeyInterpolation& out) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "constant") return out = KeyInterpolation::Constant, true;
    if (s == "linear") return out = KeyInterpolation::Linear, true;
    if (s == "smooth") return out = KeyInterpolation::Smooth, true;
  }
  p.add(where, "expected \"constant\", \"linear\" or \"smooth\", got " + j.dump());
  return false;
}

std::string read_string(const Json& j, const std::string& where, Problems& p) {
  if (!j.is_string()) {
    p.add(where, "expected a string, got " + j.dump());
    return {};
  }
  return j.get<std::string>();
}

void read_key(const Json& j, const std::string& where, KeyInterpolation fallback, Problems& p, AnimationKey& k) {
  k.interpolation = fallback;
  if (j.is_array()) {
    if (j.size() != 2) {
      p.add(where, "a key is [time, value] or {\"time\", \"value\", ...}, got " + j.dump());
      return;
    }
    read_time(j[0], at(where, 0), p, k.time);
    read_number(j[1], at(where, 1), p, k.value);
    return;
  }
  if (!j.is_object()) {
    p.add(where, "a key is [time, value] or {\"time\", \"value\", ...}, got " + j.dump());
    return;
  }
  check_keys(j, {"time", "value", "interpolation", "inTangent", "outTangent"}, where, p);
  if (!j.contains("time")) p.add(where, "missing \"time\"");
  else read_time(j["time"], at(where, "time"), p, k.time);
  if (!j.contains("value")) p.add(where, "missing \"value\"");
  else read_number(j["value"], at(where, "value"), p, k.value);
  if (j.contains("interpolation")) read_interpolation(j["interpolation"], at(where, "interpolation"), p, k.interpolation);
  if (j.contains("inTangent")) read_number(j["inTangent"], at(where, "inTangent"), p, k.in_tangent);
  if (j.contains("outTangent")) read_number(j["outTangent"], at(where, "outTangent"), p, k.out_tangent);
}

void check_property(const AnimationCurve& c, const std::string& where, Problems& p) {
  if (c.property.empty()) {
    p.add(at(where, "property"), "missing (which property the curve animates)");
    return;
  }
  if (c.component.empty()) {
    ObjectChannel ch;
    if (!parse_object_channel(c.property, ch)) {
      std::string names;
      for (const auto& n : object_property_names()) names += (names.empty() ? "" : ", ") + n;
      p.add(at(where, "property"), "\"" + c.property + "\" is not a property of an object (" + names +
                                       "); name a \"component\" for component properties");
    }
    return;
  }
  const ClassInfo* cls = registry::find(c.component);
  if (!cls) {
    p.add(at(where, "component"), "unknown component class \"" + c.component + "\"");
    return;
  }
  if (std::string problem = check_component_property(*cls, c.property); !problem.empty())
    p.add(at(where, "property"), problem);
}

void read_curve(const Json& j, const std::string& where, Problems& p, AnimationCurve& c) {
  if (!j.is_object()) {
    p.add(where, "a curve is an object {\"path\", \"component\", \"property\", \"keys\"}, got " + j.dump());
    return;
  }
  check_keys(j, {"path", "component", "property", "interpolation", "keys"}, where, p);
  if (j.contains("path")) c.path = read_string(j["path"], at(where, "path"), p);
  if (j.contains("component")) c.component = read_string(j["component"], at(where, "component"), p);
  if (j.contains("property")) c.property = read_string(j["property"], at(where, "property"), p);
  check_property(c, where, p);
  KeyInterpolation fallback = KeyInterpolation::Linear;
  if (j.contains("interpolation")) read_interpolation(j["interpolation"], at(where, "interpolation"), p, fallback);
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty()) {
    p.add(at(where, "keys"), "needs at least one key");
    return;
  }
  const Json& keys = j["keys"];
  c.keys.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    read_key(keys[i], at(at(where, "keys"), i), fallback, p, c.keys[i]);
    if (i > 0 && c.keys[i].time < c.keys[i - 1].time)
      p.add(at(at(at(where, "keys"), i), "time"), "keys must be in time order (" + std::to_string(c.keys[i].time) +
                                                     " comes after " + std::to_string(c.keys[i - 1].time) + ")");
  }
}

void read_event(const Json& j, const std::string& where, Problems& p, AnimationEvent& e) {
  if (!j.is_object()) {
    p.add(where, "an event is an object {\"time\", \"operation\", \"argument\"}, got " + j.dump());
    return;
  }
  check_keys(j, {"time", "operation", "argument"}, where, p);
  if (!j.contains("time")) p.add(where, "missing \"time\"");
  else read_time(j["time"], at(where, "time"), p, e.time);
  if (!j.contains("operation")) p.add(where, "missing \"operation\"");
  else e.operation = read_string(j["operation"], at(where, "operation"), p);
  if (j.contains("operation") && j["operation"].is_string() && e.operation.empty())
    p.add(at(where, "operation"), "is empty");
  if (j.contains("argument")) {
    const Json& a = j["argument"];
    if (a.is_string()) {
      e.argument = a.get<std::string>();
    } else if (a.is_number_integer()) {
      auto w = a.get<std::int64_t>();
      if (w < INT32_MIN || w > INT32_MAX) p.add(at(where, "argument"), "integer out of 32-bit range: " + a.dump());
      else e.argument = static_cast<std::int32_t>(w);
    } else if (a.is_number()) {
      float f = 0;
      if (read_number(a, at(where, "argument"), p, f)) e.argument = f;
    } else if (!a.is_null()) {
      p.add(at(where, "argument"), "expected a string, an integer or a number, got " + a.dump());
    }
  }
}

}  // namespace

AnimationDataError::AnimationDataError(std::vector<std::string> p) : std::runtime_error(join(p)), problems(std::move(p)) {}

AssetRef<AnimationClip> parse_animation_clip(const Json& data, std::string_view file) {
  Problems p(file);
  if (!data.is_object()) {
    p.add("", "an animation clip is a JSON object {\"length\", \"loop\", \"curves\", \"events\"}");
    p.raise();
  }
  auto clip = std::make_shared<AnimationClip>();
  check_keys(data, {"length", "loop", "curves", "events"}, "", p);
  bool has_length = data.contains("length") && read_time(data["length"], "length", p, clip->length);
  if (data.contains("loop")) {
    if (data["loop"].is_boolean()) clip->loop = data["loop"].get<bool>();
    else p.add("loop", "expected true or false, got " + data["loop"].dump());
  }
  if (data.contains("curves")) {
    const Json& curves = data["curves"];
    if (!curves.is_array()) {
      p.add("curves", "expected an array of curves");
    } else {
      clip->curves.resize(curves.size());
      for (std::size_t i = 0; i < curves.size(); ++i) read_curve(curves[i], at("curves", i), p, clip->curves[i]);
    }
  }
  if (data.contains("events")) {
    const Json& events = data["events"];
    if (!events.is_array()) {
      p.add("events", "expected an array of events");
    } else {
      clip->events.resize(events.size());
      for (std::size_t i = 0; i < events.size(); ++i) read_event(events[i], at("events", i), p, clip->events[i]);
    }
  }
  if (!has_length && !data.contains("length")) {
    // Without a length the clip ends at its last key or event.
    for (const auto& c : clip->curves)
      if (!c.keys.empty()) clip->length = std::max(clip->length, c.keys.back().time);
    for (const auto& e : clip->events) clip->length = std::max(clip->length, e.time);
  } else if (has_length) {
    for (std::size_t i = 0; i < clip->events.size(); ++i)
      if (clip->events[i].time > clip->length)
        p.add(at(at("events", i), "time"), "after the clip's end (length " + std::to_string(clip->length) + ")");
  }
  if (!p.empty()) p.raise();
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return clip;
}

AssetRef<AnimatorController> parse_animator_controller(const Json& data, const ClipResolver& clips,
                                                       std::string_view file) {
  Problems p(file);
  if (!data.is_object()) {
    p.add("", "an animator controller is a JSON object {\"parameters\", \"states\", \"defaultState\", \"transitions\"}");
    p.raise();
  }
  auto ctl = std::make_shared<AnimatorController>();
  check_keys(data, {"parameters", "states", "defaultState", "transitions"}, "", p);

  if (data.contains("parameters")) {
    const Json& params = data["parameters"];
    if (!params.is_array()) p.add("parameters", "expected an array of parameters");
    for (std::size_t i = 0; params.is_array() && i < params.size(); ++i) {
      const Json& j = params[i];
      std::string where = at("parameters", i);
      AnimatorParameter param;
      if (j.is_string()) {
        param.name = j.get<std::string>();
      } else if (j.is_object()) {
        check_keys(j, {"name", "default"}, where, p);
        if (j.contains("name")) param.name = read_string(j["name"], at(where, "name"), p);
        if (j.contains("default")) {
          if (j["default"].is_boolean()) param.default_value = j["default"].get<bool>();
          else p.add(at(where, "default"), "parameters are booleans: expected true or false, got " + j["default"].dump());
        }
      } else {
        p.add(where, "a parameter is its name or {\"name\", \"default\"}, got " + j.dump());
        continue;
      }
      if (param.name.empty()) p.add(where, "a parameter needs a name");
      else if (ctl->find_parameter(param.name) >= 0) p.add(where, "parameter \"" + param.name + "\" is defined twice");
      ctl->parameters.push_back(std::move(param));
    }
  }

  if (!data.contains("states") || !data["states"].is_array() || data["states"].empty()) {
    p.add("states", "needs at least one state");
  } else {
    const Json& states = data["states"];
    for (std::size_t i = 0; i < states.size(); ++i) {
      const Json& j = states[i];
      std::string where = at("states", i);
      AnimatorState st;
      if (!j.is_object()) {
        p.add(where, "a state is an object {\"name\", \"clip\", \"speed\"}, got " + j.dump());
        ctl->states.push_back(std::move(st));
        continue;
      }
      check_keys(j, {"name", "clip", "speed"}, where, p);
      if (j.contains("name")) st.name = read_string(j["name"], at(where, "name"), p);
      if (st.name.empty()) p.add(where, "a state needs a name");
      else if (st.name == "*") p.add(at(where, "name"), "\"*\" stands for any state in transitions; choose another name");
      else if (ctl->find_state(st.name) >= 0) p.add(at(where, "name"), "state \"" + st.name + "\" is defined twice");
      if (j.contains("clip") && !j["clip"].is_null()) {
        std::string path = read_string(j["clip"], at(where, "clip"), p);
        if (!path.empty()) {
          std::string why = "clips cannot be looked up here";
          if (clips) {
            auto clip = clips(path);
            if (clip) st.clip = *clip;
            why = clip ? "" : clip.error();
          }
          if (!st.clip) p.add(at(where, "clip"), why.empty() ? "no animation clip at \"" + path + "\"" : why);
        }
      }
      if (j.contains("speed") && read_number(j["speed"], at(where, "speed"), p, st.speed) && st.speed < 0) {
        p.add(at(where, "speed"), "cannot be negative");
        st.speed = 0;
      }
      ctl->states.push_back(std::move(st));
    }
  }

  if (data.contains("defaultState")) {
    std::string name = read_string(data["defaultState"], "defaultState", p);
    int s = ctl->find_state(name);
    if (s < 0 && !name.empty()) p.add("defaultState", "no state named \"" + name + "\"");
    ctl->default_state = std::max(s, 0);
  }

  if (data.contains("transitions")) {
    const Json& list = data["transitions"];
    if (!list.is_array()) p.add("transitions", "expected an array of transitions");
    for (std::size_t i = 0; list.is_array() && i < list.size(); ++i) {
      const Json& j = list[i];
      std::string where = at("transitions", i);
      if (!j.is_object()) {
        p.add(where, "a transition is an object {\"from\", \"to\", \"conditions\", \"exitTime\"}, got " + j.dump());
        continue;
      }
      check_keys(j, {"from", "to", "conditions", "exitTime"}, where, p);
      AnimatorTransition tr;
      auto state_ref = [&](const char* key, bool any_allowed, int& out) {
        if (!j.contains(key)) {
          p.add(where, std::string("missing \"") + key + "\"");
          return;
        }
        std::string name = read_string(j[key], at(where, key), p);
        if (any_allowed && name == "*") {
          out = AnimatorTransition::any_state;
          return;
        }
        out = ctl->find_state(name);
        if (out < 0 && j[key].is_string()) p.add(at(where, key), "no state named \"" + name + "\"");
      };
      state_ref("from", true, tr.from);
      state_ref("to", false, tr.to);
      if (j.contains("conditions")) {
        const Json& conds = j["conditions"];
        if (!conds.is_array()) p.add(at(where, "conditions"), "expected an array of conditions");
        for (std::size_t k = 0; conds.is_array() && k < conds.size(); ++k) {
          const Json& c = conds[k];
          std::string cw = at(at(where, "conditions"), k);
          if (!c.is_object()) {
            p.add(cw, "a condition is {\"parameter\": name, \"value\": true or false}, got " + c.dump());
            continue;
          }
          check_keys(c, {"parameter", "value"}, cw, p);
          TransitionCondition cond;
          std::string name = c.contains("parameter") ? read_string(c["parameter"], at(cw, "parameter"), p) : "";
          cond.parameter = ctl->find_parameter(name);
          if (!c.contains("parameter")) p.add(cw, "missing \"parameter\"");
          else if (cond.parameter < 0 && c["parameter"].is_string())
            p.add(at(cw, "parameter"), "no parameter named \"" + name + "\"");
          if (c.contains("value")) {
            if (c["value"].is_boolean()) cond.value = c["value"].get<bool>();
            else p.add(at(cw, "value"), "expected true or false, got " + c["value"].dump());
          }
          tr.conditions.push_back(cond);
        }
      }
      if (j.contains("exitTime")) {
        tr.has_exit_time = read_number(j["exitTime"], at(where, "exitTime"), p, tr.exit_time);
        if (tr.has_exit_time && tr.exit_time < 0) p.add(at(where, "exitTime"), "cannot be negative");
      }
      if (!j.contains("exitTime") && tr.conditions.empty())
        p.add(where, "a transition needs conditions, an \"exitTime\", or both");
      ctl->transitions.push_back(std::move(tr));
    }
  }

  if (!p.empty()) p.raise();
  return ctl;
}

}  // namespace kestrava::animation
