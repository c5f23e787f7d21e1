#pragma once
// Fields of protocol commands and the values `get`, `set`, `tree` and `settings` exchange.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/json.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"

namespace kestrava::host_driver {

using Line = nlohmann::ordered_json;

// A command that cannot run: the reply is ok:false with this text, and nothing has changed.
// A NUL in the text (from a name or value a command gave) is written \u0000, so what() keeps the
// whole text instead of ending there.
struct CommandError : std::runtime_error {
  explicit CommandError(const std::string& what) : std::runtime_error(visible_nuls(what)) {}
  static std::string visible_nuls(std::string_view text);
};

std::string need_string(const Line& cmd, const char* field);
// A string field naming a file: one with a NUL in it is refused (the system would take a shorter name).
std::string need_path(const Line& cmd, const char* field);
// A number that a 32-bit float holds (finite, within its range); `what` names it in the error.
float need_float_value(const Line& v, const std::string& what);
// An integer field from `min` to `max`.
std::int64_t need_int(const Line& cmd, const char* field, std::int64_t min, std::int64_t max = INT64_MAX);

// A value as protocol text, for messages: bytes that are not UTF-8 (from an in-process host or the
// engine's own data) are written as U+FFFD instead of failing the dump.
std::string dump_text(const Line& value);

// A bare name: the first active object of that name in the loaded scenes; "A/B": by path from a root.
SceneObject& need_object(const std::string& name_or_path);
// The object's component of that registered class (or a class derived from it).
Component& need_component(SceneObject& object, const std::string& class_name);

// `get` and `set`: component fields, an object's own fields, or class-wide values.
Line get_value(const Line& cmd);
void set_value(const Line& cmd, const Line& value);

// Names, active flags and component classes of an object and everything below it.
Line object_tree(const SceneObject& object);

// A stored value in its own type (floats with a fraction).
Line setting_to_line(const settings::Value& value);

// Engine JSON to protocol JSON; floats that came from 32-bit values print in their shortest form.
Line to_line(const Json& j);
Json from_line(const Line& j);

}  // namespace kestrava::host_driver
