/*
 * Turns JSON into animation clips and animator controllers and back, through record tables that
 * pair a field's reader with its writer. Problems are gathered with their places in one list and
 * thrown together as a single AnimationDataError. A clip is read by its table, then its length is
 * settled and its events are sorted. A controller is read in steps, because its transitions and
 * default state turn names into indices of lists that must already be there; checks of names and
 * timing follow. Writing turns those indices back into names.
 */
#include "engine/animation/animation_data.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/property_binding.h"
#include "engine/data/record_table.h"
#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"

namespace kestrava::animation {

namespace {

using data::Place;
using data::Problems;
using data::RecordTable;

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : "\n") + l;
  return s;
}

[[noreturn]] void raise(const Problems& p) { throw AnimationDataError(p.lines()); }

float read_time(const Json& j) {
  float t = data::read_number(j);
  if (t < 0) throw FieldError("times are seconds from the clip's start and cannot be negative: " + j.dump());
  return t;
}

// settle_length asks this to tell a length that was read from one that was refused, since the
// number left in the clip does not show which it is.
bool valid_time(const Json& j) {
  try {
    read_time(j);
    return true;
  } catch (const FieldError&) {
    return false;
  }
}

// The order must match the values of KeyInterpolation: reading casts the index found here to the
// enum, and writing uses the enum as the index. A new kind also needs the loop limit in
// read_interpolation raised.
constexpr const char* kInterpolationNames[] = {"constant", "linear", "smooth"};

KeyInterpolation read_interpolation(const Json& j) {
  if (j.is_string())
    for (int i = 0; i < 3; ++i)
      if (j.get<std::string>() == kInterpolationNames[i]) return static_cast<KeyInterpolation>(i);
  throw FieldError("expected \"constant\", \"linear\" or \"smooth\", got " + j.dump());
}

Json write_interpolation(KeyInterpolation k) { return kInterpolationNames[static_cast<int>(k)]; }

auto number_member(const char* name, float AnimationKey::*m, std::string missing = {}) {
  return data::member<AnimationKey>(name, m, data::read_number, data::write_value<float>, std::move(missing));
}

// ---- Clips ----------------------------------------------------------------------------------

const RecordTable<AnimationKey>& key_table() {
  static const RecordTable<AnimationKey> table{
      "AnimationKey",
      "a key is [time, value] or {\"time\", \"value\", ...}",
      {data::member<AnimationKey>("time", &AnimationKey::time, read_time, data::write_value<float>, "missing"),
       number_member("value", &AnimationKey::value, "missing"),
       data::member<AnimationKey>("interpolation", &AnimationKey::interpolation, read_interpolation,
                                  write_interpolation),
       number_member("inTangent", &AnimationKey::in_tangent), number_member("outTangent", &AnimationKey::out_tangent)}};
  return table;
}

// A key is [time, value] or a record; `fallback` is the curve's interpolation for keys that do not say.
void read_key(const Json& j, AnimationKey& k, KeyInterpolation fallback, const Place& at) {
  // Set before either form is read, so that a record's own "interpolation" can replace it. The
  // short form has no room for one: under a curve default of "constant", [0.5, 2] becomes a
  // constant key at 0.5 seconds with the value 2.
  k.interpolation = fallback;
  if (j.is_array() && j.size() == 2) {
    const char* names[] = {"time", "value"};
    // Time and value are read in separate tries, so a negative time is reported and the value is
    // still read and checked.
    for (std::size_t i = 0; i < 2; ++i) {
      try {
        (i == 0 ? k.time : k.value) = i == 0 ? read_time(j[0]) : data::read_number(j[1]);
      } catch (const FieldError& e) {
        at.problems->add(at.path, key_table().kind(), names[i], e.what());
      }
    }
    return;
  }
  // Arrays of another length, such as [] or [1, 2, 3], are refused whole, and the key keeps its
  // default time and value.
  if (j.is_array()) {
    at.problems->add(at.path, "", "", "a key is [time, value] or {\"time\", \"value\", ...}, got " + j.dump());
    return;
  }
  key_table().read(j, k, at);
}

// A curve as written: its keys' default interpolation belongs to the data, not to the curve.
struct CurveRecord {
  AnimationCurve curve;
  // Linear applies when the curve names no interpolation. read_keys copies this into the keys, so
  // nothing is lost when the clip later keeps only the curve.
  KeyInterpolation keys_default = KeyInterpolation::Linear;
};

void read_keys(const Json& j, CurveRecord& c, const Place& at) {
  if (!j.is_array() || j.empty()) throw FieldError("needs at least one key");
  std::vector<AnimationKey>& keys = c.curve.keys;
  // Sized up front so that keys[i] belongs to item i of the data even when some items are refused;
  // the paths in problems and the order check below count on that.
  keys.resize(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    Place key = {at.problems, data::item_path(at.path, i)};
    read_key(j[i], keys[i], c.keys_default, key);
    // Equal times pass: 0, 1, 1 is accepted, while 0, 2, 1 is a problem at the third key.
    // settle_length relies on this order when it takes a curve's last key as its latest.
    if (i > 0 && keys[i].time < keys[i - 1].time)
      key.problems->add(key.path, key_table().kind(), "time",
                        "keys must be in time order (" + std::to_string(keys[i].time) + " comes after " +
                            std::to_string(keys[i - 1].time) + ")");
  }
}

const RecordTable<CurveRecord>& curve_table() {
  using Field = RecordTable<CurveRecord>::Field;
  // Builds a field for a string of the curve held inside the record. data::member takes a pointer
  // to a member of the record itself, which cannot reach through `curve`.
  auto text = [](const char* name, std::string AnimationCurve::*m) {
    return Field{name, [m](const Json& v, CurveRecord& c, const Place&) { c.curve.*m = data::read_string(v); },
                 [m](const CurveRecord& c) -> std::optional<Json> { return c.curve.*m; }};
  };
  static const RecordTable<CurveRecord> table{
      "AnimationCurve",
      "a curve is an object {\"path\", \"component\", \"property\", \"keys\"}",
      {text("path", &AnimationCurve::path), text("component", &AnimationCurve::component),
       text("property", &AnimationCurve::property),
       // Read before the keys, which take it as their default; written keys say their own.
       Field{"interpolation", [](const Json& v, CurveRecord& c, const Place&) { c.keys_default = read_interpolation(v); },
             [](const CurveRecord&) -> std::optional<Json> { return std::nullopt; }},
       Field{"keys", read_keys,
             [](const CurveRecord& c) -> std::optional<Json> {
               Json a = Json::array();
               for (const AnimationKey& k : c.curve.keys) a.push_back(key_table().write(k));
               return a;
             },
             "needs at least one key"}}};
  return table;
}

// The component class and property a curve names must exist, so that a typo fails at packing.
void check_property(const AnimationCurve& c, const Place& at) {
  const std::string& kind = curve_table().kind();
  if (c.property.empty()) {
    at.problems->add(at.path, kind, "property", "missing (which property the curve animates)");
    return;
  }
  // Without a component the curve animates the object itself, so the property has to be one of the
  // object channels. Only the success of the parse counts here; the channel it fills is dropped.
  if (c.component.empty()) {
    ObjectChannel ch;
    if (!parse_object_channel(c.property, ch)) {
      std::string names;
      for (const auto& n : object_property_names()) names += (names.empty() ? "" : ", ") + n;
      at.problems->add(at.path, kind, "property",
                       "\"" + c.property + "\" is not a property of an object (" + names +
                           "); name a \"component\" for component properties");
    }
    return;
  }
  // The class is looked up by name, so component classes must be registered before a clip that
  // animates them is parsed; otherwise the curve is refused as unknown.
  const ClassInfo* cls = registry::find(c.component);
  if (!cls) {
    at.problems->add(at.path, kind, "component", "unknown component class \"" + c.component + "\"");
    return;
  }
  // An empty text means that the class has a property the curve can animate; other text is the
  // reason why not, and is reported as it stands.
  if (std::string problem = check_component_property(*cls, c.property); !problem.empty())
    at.problems->add(at.path, kind, "property", problem);
}

void read_argument(const Json& a, AnimationEvent& e) {
  // The JSON type picks the kind of argument: "3" gives a string, 3 a 32-bit integer and 3.0 a
  // float. Integers are tested before numbers in general, because is_number is true for them too.
  // Null passes and leaves the argument unset.
  if (a.is_string()) {
    e.argument = a.get<std::string>();
  } else if (a.is_number_integer()) {
    auto w = a.get<std::int64_t>();
    // The range is checked on the 64-bit value, before the cast could change it: 2147483647 passes
    // and 2147483648 throws.
    if (w < INT32_MIN || w > INT32_MAX) throw FieldError("integer out of 32-bit range: " + a.dump());
    e.argument = static_cast<std::int32_t>(w);
  } else if (a.is_number()) {
    e.argument = data::read_number(a);
  } else if (!a.is_null()) {
    throw FieldError("expected a string, an integer or a number, got " + a.dump());
  }
}

// An unset argument matches none of the three kinds and gives nullopt, not a JSON null.
std::optional<Json> write_argument(const AnimationEvent& e) {
  if (const auto* s = std::get_if<std::string>(&e.argument)) return *s;
  if (const auto* i = std::get_if<std::int32_t>(&e.argument)) return *i;
  if (const auto* f = std::get_if<float>(&e.argument)) return *f;
  return std::nullopt;
}

const RecordTable<AnimationEvent>& event_table() {
  using Field = RecordTable<AnimationEvent>::Field;
  static const RecordTable<AnimationEvent> table{
      "AnimationEvent",
      "an event is an object {\"time\", \"operation\", \"argument\"}",
      {data::member<AnimationEvent>("time", &AnimationEvent::time, read_time, data::write_value<float>, "missing"),
       Field{"operation",
             [](const Json& v, AnimationEvent& e, const Place&) {
               e.operation = data::read_string(v);
               // An empty operation is refused like an absent one, so a parsed event names
               // something to call.
               if (e.operation.empty()) throw FieldError("is empty");
             },
             [](const AnimationEvent& e) -> std::optional<Json> { return e.operation; }, "missing"},
       Field{"argument", [](const Json& v, AnimationEvent& e, const Place&) { read_argument(v, e); }, write_argument}}};
  return table;
}

const RecordTable<AnimationClip>& clip_table() {
  using Field = RecordTable<AnimationClip>::Field;
  static const RecordTable<AnimationClip> table{
      "AnimationClip",
      "an animation clip is a JSON object {\"length\", \"loop\", \"curves\", \"events\"}",
      {data::member<AnimationClip>("length", &AnimationClip::length, read_time, data::write_value<float>),
       data::member<AnimationClip>("loop", &AnimationClip::loop, data::read_bool, data::write_value<bool>),
       Field{"curves",
             [](const Json& v, AnimationClip& clip, const Place& at) {
               // Curves go through CurveRecord because the default for their keys has to be kept
               // somewhere while they are read; the clip receives only the finished curves.
               std::vector<CurveRecord> curves;
               data::read_records(v, curves, curve_table(), at, "expected an array of curves");
               // curves[i] is taken to belong to v[i]. Items that are not objects are left out,
               // since their curve is still empty and would also be reported as lacking a
               // property.
               for (std::size_t i = 0; i < curves.size(); ++i)
                 if (v[i].is_object()) check_property(curves[i].curve, {at.problems, data::item_path(at.path, i)});
               clip.curves.clear();
               for (CurveRecord& c : curves) clip.curves.push_back(std::move(c.curve));
             },
             [](const AnimationClip& clip) -> std::optional<Json> {
               Json a = Json::array();
               // The braces wrap a copy of the curve in a temporary record, as the table writes
               // records. Its key default stays Linear and is not written, because the keys carry
               // their own.
               for (const AnimationCurve& c : clip.curves) a.push_back(curve_table().write({c}));
               return a;
             }},
       Field{"events",
             [](const Json& v, AnimationClip& clip, const Place& at) {
               data::read_records(v, clip.events, event_table(), at, "expected an array of events");
             },
             [](const AnimationClip& clip) -> std::optional<Json> { return data::write_records(clip.events, event_table()); }}}};
  return table;
}

// Without a length the clip ends at its last key or event; with one, no event may come after it.
void settle_length(const Json& data, AnimationClip& clip, Problems& p) {
  // The presence of the field decides, not its value: a written length of 0 is kept as it is, and
  // an event at 0.1 is then a problem.
  if (!data.contains("length")) {
    // The last key is enough for a curve, as read_keys demands time order, but events are still in
    // file order and are all compared. Last keys at 1.5 and 2 with an event at 2.25 give 2.25,
    // unless the clip's initial length is already greater.
    for (const auto& c : clip.curves)
      if (!c.keys.empty()) clip.length = std::max(clip.length, c.keys.back().time);
    for (const auto& e : clip.events) clip.length = std::max(clip.length, e.time);
  } else if (valid_time(data["length"])) {
    // An event exactly at the end passes: with a length of 1, one at 1.0 is accepted and one at
    // 1.2 is a problem. Keys after the end are not reported.
    for (std::size_t i = 0; i < clip.events.size(); ++i)
      if (clip.events[i].time > clip.length)
        p.add(data::item_path("events", i), event_table().kind(), "time",
              "after the clip's end (length " + std::to_string(clip.length) + ")");
  }
}

// ---- Controllers ----------------------------------------------------------------------------

const RecordTable<AnimatorParameter>& parameter_table() {
  using Field = RecordTable<AnimatorParameter>::Field;
  static const RecordTable<AnimatorParameter> table{
      "AnimatorParameter",
      "a parameter is its name or {\"name\", \"default\"}",
      {data::member<AnimatorParameter>("name", &AnimatorParameter::name, data::read_string,
                                       data::write_value<std::string>),
       Field{"default",
             [](const Json& v, AnimatorParameter& p, const Place&) {
               if (!v.is_boolean()) throw FieldError("parameters are booleans: expected true or false, got " + v.dump());
               p.default_value = v.get<bool>();
             },
             [](const AnimatorParameter& p) -> std::optional<Json> { return p.default_value; }}}};
  return table;
}

// A state's clip is looked up by its path in the package; `clips` is null when the table only writes.
RecordTable<AnimatorState> state_table(const ClipResolver* clips) {
  using Field = RecordTable<AnimatorState>::Field;
  // Built anew on each call, unlike the static tables, because the clip reader holds the caller's
  // pointer. The resolver it points to must outlive the table.
  return {"AnimatorState",
          "a state is an object {\"name\", \"clip\", \"speed\"}",
          {data::member<AnimatorState>("name", &AnimatorState::name, data::read_string, data::write_value<std::string>),
           Field{"clip",
                 [clips](const Json& v, AnimatorState& st, const Place&) {
                   // A null or empty clip is allowed and leaves the state without one; a path that
                   // is given has to resolve.
                   if (v.is_null()) return;
                   std::string path = data::read_string(v);
                   if (path.empty()) return;
                   // This text stands when the resolver is an empty function. Once the resolver is
                   // called, its error replaces it; if it succeeds with a null clip, the text
                   // becomes empty and the message names the path instead.
                   std::string why = "clips cannot be looked up here";
                   if (*clips) {
                     auto clip = (*clips)(path);
                     if (clip) st.clip = *clip;
                     why = clip ? "" : clip.error();
                   }
                   if (!st.clip) throw FieldError(why.empty() ? "no animation clip at \"" + path + "\"" : why);
                 },
                 [](const AnimatorState& st) -> std::optional<Json> {
                   // Only the path is written, not the clip's content, so reading the state back
                   // needs a resolver that knows this path.
                   if (!st.clip) return std::nullopt;
                   return st.clip->path;
                 }},
           data::member<AnimatorState>("speed", &AnimatorState::speed, data::read_number, data::write_value<float>)}};
}

// Conditions and transitions name parameters and states; `ctl` holds those already read.
RecordTable<TransitionCondition> condition_table(const AnimatorController& ctl) {
  using Field = RecordTable<TransitionCondition>::Field;
  // The readers and writers hold `ctl` by reference and look names up when they run. The
  // controller must therefore outlive the table, and its parameters must be read before any
  // condition is.
  return {"TransitionCondition",
          "a condition is {\"parameter\": name, \"value\": true or false}",
          {Field{"parameter",
                 [&ctl](const Json& v, TransitionCondition& c, const Place&) {
                   std::string name = data::read_string(v);
                   // A condition stores the parameter's index, not its name: with the parameters
                   // "open" and "walk", "walk" is kept as 1. Reordering the parameters afterwards
                   // would make conditions point at other ones.
                   c.parameter = ctl.find_parameter(name);
                   if (c.parameter < 0) throw FieldError("no parameter named \"" + name + "\"");
                 },
                 [&ctl](const TransitionCondition& c) -> std::optional<Json> {
                   return ctl.parameters.at(static_cast<std::size_t>(c.parameter)).name;
                 },
                 "missing"},
           data::member<TransitionCondition>("value", &TransitionCondition::value, data::read_bool,
                                             data::write_value<bool>)}};
}

RecordTable<AnimatorTransition> transition_table(const AnimatorController& ctl) {
  using Field = RecordTable<AnimatorTransition>::Field;
  // Serves both ends of a transition. Only "from" accepts "*" as any state; in "to" it is looked
  // up like an ordinary name, because a transition needs one definite target.
  auto state = [&ctl](const char* name, int AnimatorTransition::*m, bool any_allowed) {
    return Field{name,
                 [&ctl, m, any_allowed](const Json& v, AnimatorTransition& t, const Place&) {
                   std::string state_name = data::read_string(v);
                   if (any_allowed && state_name == "*") {
                     t.*m = AnimatorTransition::any_state;
                     return;
                   }
                   t.*m = ctl.find_state(state_name);
                   if (t.*m < 0) throw FieldError("no state named \"" + state_name + "\"");
                 },
                 [&ctl, m](const AnimatorTransition& t) -> std::optional<Json> {
                   // Tested before the index is used, since any_state is a marker and not a
                   // position in the list of states.
                   if (t.*m == AnimatorTransition::any_state) return "*";
                   return ctl.states.at(static_cast<std::size_t>(t.*m)).name;
                 },
                 "missing"};
  };
  return {"AnimatorTransition",
          "a transition is an object {\"from\", \"to\", \"conditions\", \"exitTime\"}",
          {state("from", &AnimatorTransition::from, true), state("to", &AnimatorTransition::to, false),
           Field{"conditions",
                 [&ctl](const Json& v, AnimatorTransition& t, const Place& at) {
                   data::read_records(v, t.conditions, condition_table(ctl), at, "expected an array of conditions");
                 },
                 [&ctl](const AnimatorTransition& t) -> std::optional<Json> {
                   return data::write_records(t.conditions, condition_table(ctl));
                 }},
           Field{"exitTime",
                 [](const Json& v, AnimatorTransition& t, const Place&) {
                   t.exit_time = data::read_number(v);
                   // The flag tells an exit time of 0 from none at all. It is set only after the
                   // number was read, so a refused value leaves it false.
                   t.has_exit_time = true;
                 },
                 [](const AnimatorTransition& t) -> std::optional<Json> {
                   if (!t.has_exit_time) return std::nullopt;
                   return t.exit_time;
                 }}}};
}

const RecordTable<AnimatorController>& controller_table() {
  using Field = RecordTable<AnimatorController>::Field;
  // The lists are read by the functions below, in the order their names need; the table writes them.
  static const RecordTable<AnimatorController> table{
      "AnimatorController",
      "an animator controller is a JSON object {\"parameters\", \"states\", \"defaultState\", \"transitions\"}",
      {Field{"parameters", {},
             [](const AnimatorController& c) -> std::optional<Json> {
               return data::write_records(c.parameters, parameter_table());
             }},
       Field{"states", {},
             [](const AnimatorController& c) -> std::optional<Json> {
               // The null resolver is never followed here: only the clip reader uses it, and
               // writing does not run readers.
               return data::write_records(c.states, state_table(nullptr));
             }},
       Field{"defaultState", {},
             [](const AnimatorController& c) -> std::optional<Json> {
               // An index that fits no state, such as 0 with an empty list, writes no default
               // instead of reading past the end.
               if (c.default_state < 0 || static_cast<std::size_t>(c.default_state) >= c.states.size()) return std::nullopt;
               return c.states[static_cast<std::size_t>(c.default_state)].name;
             }},
       Field{"transitions", {},
             [](const AnimatorController& c) -> std::optional<Json> {
               return data::write_records(c.transitions, transition_table(c));
             }}}};
  return table;
}

// The controller's own place in problems: its top record.
void top_problem(Problems& p, const char* field, std::string what) {
  p.add("", controller_table().kind(), field, std::move(what));
}

// Items that are neither a name nor a record are problems and keep their place as empty parameters.
void read_parameters(const Json& data, AnimatorController& ctl, Problems& p) {
  if (!data.contains("parameters")) return;
  const Json& list = data["parameters"];
  if (!list.is_array()) return top_problem(p, "parameters", "expected an array of parameters");
  // One parameter for each item, refused or not, because check_names later pairs parameters[i]
  // with item i of the JSON.
  ctl.parameters.assign(list.size(), {});
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_string()) ctl.parameters[i].name = list[i].get<std::string>();
    else parameter_table().read(list[i], ctl.parameters[i], {&p, data::item_path("parameters", i)});
  }
}

void read_states(const Json& data, AnimatorController& ctl, const ClipResolver& clips, Problems& p) {
  // An absent list, a value that is not an array and an empty array share one message. The empty
  // text passed to read_records below is for a value that is not an array, which cannot get that
  // far.
  if (!data.contains("states") || !data["states"].is_array() || data["states"].empty())
    return top_problem(p, "states", "needs at least one state");
  const Json& list = data["states"];
  data::read_records(list, ctl.states, state_table(&clips), {&p, "states"}, "");
}

void read_default_state(const Json& data, AnimatorController& ctl, Problems& p) {
  if (!data.contains("defaultState")) return;
  std::string name;
  try {
    name = data::read_string(data["defaultState"]);
  } catch (const FieldError& e) {
    top_problem(p, "defaultState", e.what());
  }
  int s = ctl.find_state(name);
  // An empty name adds no problem: it is what a failed read leaves behind, and that was reported
  // just above.
  if (s < 0 && !name.empty()) top_problem(p, "defaultState", "no state named \"" + name + "\"");
  // A name that was not found gives a negative index, which becomes 0, the first state.
  ctl.default_state = std::max(s, 0);
}

// After the states and parameters, whose names transitions use.
void read_transitions(const Json& data, AnimatorController& ctl, Problems& p) {
  if (!data.contains("transitions")) return;
  // Filled apart from the controller, so that a list refused as a whole leaves ctl.transitions
  // empty. check_timing then has no transitions to pair with JSON that is not an array.
  std::vector<AnimatorTransition> transitions;
  try {
    data::read_records(data["transitions"], transitions, transition_table(ctl), {&p, "transitions"},
                       "expected an array of transitions");
  } catch (const FieldError& e) {
    return top_problem(p, "transitions", e.what());
  }
  ctl.transitions = std::move(transitions);
}

// Names: present, unique; "*" means any state in transitions.
void check_names(const Json& data, const AnimatorController& ctl, Problems& p) {
  // These checks run even after earlier steps reported problems, so the presence and type of each
  // list are tested again before its items are used.
  const Json* params = data.contains("parameters") ? &data["parameters"] : nullptr;
  for (std::size_t i = 0; params && params->is_array() && i < ctl.parameters.size(); ++i) {
    const Json& j = (*params)[i];
    if (!j.is_string() && !j.is_object()) continue;  // already a problem
    const std::string& name = ctl.parameters[i].name;
    std::string where = data::item_path("parameters", i);
    // An index below i means that an earlier parameter has the same name. For "open", "walk",
    // "open" only the third is reported, as the lookup gives 0 for it; the first can never be,
    // since nothing is below 0.
    if (name.empty()) p.add(where, parameter_table().kind(), "name", "a parameter needs a name");
    else if (ctl.find_parameter(name) < static_cast<int>(i))
      p.add(where, parameter_table().kind(), "name", "parameter \"" + name + "\" is defined twice");
  }
  const Json* states = data.contains("states") ? &data["states"] : nullptr;
  for (std::size_t i = 0; states && states->is_array() && i < ctl.states.size(); ++i) {
    // States have no short form, so a plain string is skipped here, unlike among the parameters.
    if (!(*states)[i].is_object()) continue;
    const AnimatorState& st = ctl.states[i];
    std::string where = data::item_path("states", i);
    // The name "*" is reserved because the reader of "from" takes it as any state before it looks
    // at the list, so a state with that name could not be chosen there.
    if (st.name.empty()) p.add(where, "AnimatorState", "name", "a state needs a name");
    else if (st.name == "*")
      p.add(where, "AnimatorState", "name", "\"*\" stands for any state in transitions; choose another name");
    else if (ctl.find_state(st.name) < static_cast<int>(i))
      p.add(where, "AnimatorState", "name", "state \"" + st.name + "\" is defined twice");
  }
}

// Speeds and exit times are not negative; a transition waits for conditions, an exit time or both.
void check_timing(const Json& data, const AnimatorController& ctl, Problems& p) {
  // Zero passes, both as a speed and as an exit time; only values below it are reported.
  for (std::size_t i = 0; i < ctl.states.size(); ++i)
    if (ctl.states[i].speed < 0) p.add(data::item_path("states", i), "AnimatorState", "speed", "cannot be negative");
  for (std::size_t i = 0; i < ctl.transitions.size(); ++i) {
    // Transitions exist only if the list was read, so the key is present whenever this line runs,
    // and item i is the source of transition i.
    const Json& j = data.at("transitions")[i];
    if (!j.is_object()) continue;
    const AnimatorTransition& t = ctl.transitions[i];
    std::string where = data::item_path("transitions", i);
    if (t.has_exit_time && t.exit_time < 0) p.add(where, "AnimatorTransition", "exitTime", "cannot be negative");
    // Looks at the JSON and not at has_exit_time, so that an exit time refused for its type is not
    // also reported as absent.
    if (!j.contains("exitTime") && t.conditions.empty())
      p.add(where, "", "", "a transition needs conditions, an \"exitTime\", or both");
  }
}

}  // namespace

// The text is joined before the list is moved: a base class is initialised before the members, so
// join still sees the lines.
AnimationDataError::AnimationDataError(std::vector<std::string> p) : std::runtime_error(join(p)), problems(std::move(p)) {}

AssetRef<AnimationClip> parse_animation_clip(const Json& data, std::string_view file) {
  Problems p{std::string(file)};
  auto clip = std::make_shared<AnimationClip>();
  // A false result ends the parse at once, as there is no record to go on with. Problems in single
  // fields do not, so settle_length can add its own before they are raised together.
  if (!clip_table().read(data, *clip, {&p, ""})) raise(p);
  settle_length(data, *clip, p);
  if (!p.empty()) raise(p);
  // Sorted only now, because the problems of settle_length name events by their position in the
  // file. The sort is stable, so events at the same time keep their written order: A at 0.5, B at
  // 0.2 and C at 0.5 become B, A, C.
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return clip;
}

Json write_animation_clip(const AnimationClip& clip) { return clip_table().write(clip); }

AssetRef<AnimatorController> parse_animator_controller(const Json& data, const ClipResolver& clips,
                                                       std::string_view file) {
  Problems p{std::string(file)};
  auto ctl = std::make_shared<AnimatorController>();
  if (!controller_table().read(data, *ctl, {&p, ""})) raise(p);
  read_parameters(data, *ctl, p);
  read_states(data, *ctl, clips, p);
  read_default_state(data, *ctl, p);
  read_transitions(data, *ctl, p);
  // Transitions may by now have resolved a name that is defined twice; the problem added here
  // keeps such a controller from being returned.
  check_names(data, *ctl, p);
  check_timing(data, *ctl, p);
  // A failed lookup can leave a negative index in a condition or transition, but it also counts as
  // a problem, so no controller with such an index gets past this line.
  if (!p.empty()) raise(p);
  return ctl;
}

// Names are taken from the controller's own lists with at(), so a controller built by hand needs
// valid indices in its conditions and transitions; an index out of range throws std::out_of_range.
Json write_animator_controller(const AnimatorController& controller) { return controller_table().write(controller); }

}  // namespace kestrava::animation
