#pragma once
// The JSON reader and writer for plain records (theme descriptions, text records, scene data).
//
// Text from outside is read only through parse_json: nlohmann's values are copied, compared and
// written (dump) recursively, so text nested past a bound is refused before any value is built.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrava {
using Json = nlohmann::json;

// Arrays and objects of JSON text nest at most this deep (the outermost is level 1). Object trees
// (scene and template data) are bounded tighter where they are read: 64 objects.
inline constexpr int max_json_depth = 256;

// Text nested past the bound; the message says where, as nlohmann's parse errors do.
class JsonDepthError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws JsonDepthError at the first bracket past `max_depth` levels outside strings. The text
// need not be valid JSON: the parser that follows reports what else is wrong.
inline void check_json_depth(std::string_view text, int max_depth = max_json_depth) {
  int depth = 0;
  bool in_string = false, escaped = false;
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      if (c == '\n') {  // not valid JSON, but counted as the parser counts it
        ++line;
        line_start = i + 1;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth)
          throw JsonDepthError("parse error at line " + std::to_string(line) + ", column " +
                               std::to_string(i - line_start + 1) + ": arrays and objects nest deeper than " +
                               std::to_string(max_depth) + " levels");
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case '\n':
        ++line;
        line_start = i + 1;
        break;
      default: break;
    }
  }
}

// The one way JSON text from outside is read. Throws JsonDepthError past `max_depth`, or
// nlohmann's parse_error (a json::exception) for text that is not JSON.
template <class J = Json>
J parse_json(std::string_view text, int max_depth = max_json_depth) {
  check_json_depth(text, max_depth);
  return J::parse(text);
}

// Plain records from outside (the theme description, the text record): one JSON object whose
// members are read by name, members with other names ignored. Every failure is std::invalid_argument
// saying what is wrong ("JSON parse error: ...", "text record: Bdate is not a string").
inline Json parse_plain_record(std::string_view text, std::string_view record) {
  Json j;
  try {
    j = parse_json(text);
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string("JSON parse error: ") + e.what());
  }
  if (!j.is_object()) throw std::invalid_argument("JSON parse error: the " + std::string(record) + " is not a JSON object");
  return j;
}

// A text member: absent or null reads as none, anything but a string is refused.
inline std::optional<std::string> plain_text_member(const Json& j, std::string_view record, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string(record) + ": " + name + " is not a string");
  return it->get<std::string>();
}

// A member that is a list of texts: absent or null reads as none.
inline std::optional<std::vector<std::string>> plain_text_list_member(const Json& j, std::string_view record,
                                                                      const char* name) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return std::nullopt;
  const std::string wrong = std::string(record) + ": " + name + " is not an array of strings";
  if (!it->is_array()) throw std::invalid_argument(wrong);
  std::vector<std::string> out;
  for (const Json& item : *it) {
    if (!item.is_string()) throw std::invalid_argument(wrong);
    out.push_back(item.get<std::string>());
  }
  return out;
}

// How the member readers below word a refusal. Empty: the plain records' own words ("text record:
// Bdate is missing", "text record: Bdate is not a string"); a reader whose messages are published
// in other words (the host protocol's "missing field \"op\"") gives its own. `expected` is "a
// string", "an integer" or "a number"; `got` the value as JSON text.
struct PlainWording {
  std::function<std::string(std::string_view name)> missing;
  std::function<std::string(std::string_view name, std::string_view expected, std::string_view got)> wrong;
};

namespace plain_detail {

template <class J>
std::string value_text(const J& v) {
  return v.dump(-1, ' ', false, J::error_handler_t::replace);  // bytes that are not UTF-8 as U+FFFD
}

template <class J>
[[noreturn]] void refuse(const J& v, std::string_view record, std::string_view name, std::string_view expected,
                         const PlainWording& w) {
  if (w.wrong) throw std::invalid_argument(w.wrong(name, expected, value_text(v)));
  throw std::invalid_argument(std::string(record) + ": " + std::string(name) + " is not " + std::string(expected));
}

}  // namespace plain_detail

// A member that must be there (null counts as there). Throws std::invalid_argument without it.
template <class J>
const J& plain_required_member(const J& j, std::string_view record, const char* name, const PlainWording& w = {}) {
  auto it = j.find(name);
  if (it == j.end()) {
    if (w.missing) throw std::invalid_argument(w.missing(name));
    throw std::invalid_argument(std::string(record) + ": " + name + " is missing");
  }
  return *it;
}

// A required string member.
template <class J>
std::string plain_required_text(const J& j, std::string_view record, const char* name, const PlainWording& w = {}) {
  const J& v = plain_required_member(j, record, name, w);
  if (!v.is_string()) plain_detail::refuse(v, record, name, "a string", w);
  return v.template get<std::string>();
}

// A required integer member, held by a signed 64-bit integer.
template <class J>
std::int64_t plain_required_integer(const J& j, std::string_view record, const char* name, const PlainWording& w = {}) {
  const J& v = plain_required_member(j, record, name, w);
  if (!v.is_number_integer() || (v.is_number_unsigned() && v.template get<std::uint64_t>() > INT64_MAX))
    plain_detail::refuse(v, record, name, "an integer", w);
  return v.template get<std::int64_t>();
}

// Members of data read leniently (a setting looked up in scene data, where the data's own reader
// reports what is wrong): the member when it is there and of the kind asked for, else none.
template <class J>
std::optional<std::string> plain_text_if_any(const J& j, const char* name) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->template get<std::string>();
}

template <class J>
std::optional<float> plain_number_if_any(const J& j, const char* name) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(name);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->template get<float>();
}

template <class J>
std::optional<bool> plain_bool_if_any(const J& j, const char* name) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(name);
  if (it == j.end() || !it->is_boolean()) return std::nullopt;
  return it->template get<bool>();
}

// The member when it is there and of `kind` (array or object), else none.
template <class J>
const J* plain_member_if(const J& j, const char* name, typename J::value_t kind) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(name);
  if (it == j.end() || it->type() != kind) return nullptr;
  return &*it;
}

}  // namespace kestrava
