/*
 * Converts the text record to and from JSON; the scene data hooks go through the same parse and
 * to_json, so both uses share one form and one set of checks.
 */
#include "theme/text_data.h"

#include <stdexcept>

#include "platform/json.h"

namespace kestrava {

TextData TextData::parse(std::string_view json) {
  Json j;
  try {
    j = parse_json(json);
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string("JSON parse error: ") + e.what());
  }
  if (!j.is_object()) throw std::invalid_argument("JSON parse error: the text record is not a JSON object");
  TextData t;
  // An absent or null member gives none, which replaces the default "0": a record with only Bmonth
  // leaves Bdate empty, not "0". Any other non-string throws.
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(std::string("text record: ") + name + " is not a string");
    return it->get<std::string>();
  };
  t.Bdate = text("Bdate");
  t.Bmonth = text("Bmonth");
  auto d = j.find("data");
  if (d != j.end() && !d->is_null()) {
    if (!d->is_array()) throw std::invalid_argument("text record: data is not an array of strings");
    std::vector<std::string> lines;
    for (const Json& line : *d) {
      if (!line.is_string()) throw std::invalid_argument("text record: data is not an array of strings");
      lines.push_back(line.get<std::string>());
    }
    t.data = std::move(lines);
  }
  return t;
}

std::string TextData::to_json() const {
  nlohmann::ordered_json j;
  j["Bdate"] = Bdate ? nlohmann::ordered_json(*Bdate) : nlohmann::ordered_json(nullptr);
  j["Bmonth"] = Bmonth ? nlohmann::ordered_json(*Bmonth) : nlohmann::ordered_json(nullptr);
  // Missing name lines are written as an empty array, so they read back as an empty list, not as
  // none; a missing day or month is written as null and reads back as none.
  j["data"] = data ? nlohmann::ordered_json(*data) : nlohmann::ordered_json::array();
  return j.dump();
}

void to_json(Json& j, const TextData& t) { j = Json::parse(t.to_json()); }
void from_json(const Json& j, TextData& t) { t = TextData::parse(j.dump()); }

}  // namespace kestrava
