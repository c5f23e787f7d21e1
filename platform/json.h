#pragma once
// The JSON reader and writer for plain records (theme descriptions, text records, scene data).
//
// Text from outside is read only through parse_json: nlohmann's values are copied, compared and
// written (dump) recursively, so text nested past a bound is refused before any value is built.
#include <cstddef>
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

}  // namespace kestrava
