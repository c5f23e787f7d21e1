#pragma once
// The text record: the day text, the month text and the name lines of the theme. Exchanged with the
// host as one JSON object with `Bdate`, `Bmonth` and `data`, in that order, without extra whitespace.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace kestrava {

struct TextData {
  std::optional<std::string> Bdate = "0";
  std::optional<std::string> Bmonth = "0";
  std::optional<std::vector<std::string>> data;  // none: no name lines

  // Throws std::invalid_argument when `json` is not a JSON object of that shape.
  static TextData parse(std::string_view json);
  std::string to_json() const;
};

// The record as a field value of scene data (the same JSON form).
void to_json(Json& j, const TextData& t);
void from_json(const Json& j, TextData& t);

}  // namespace kestrava
