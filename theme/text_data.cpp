/*
 * Converts the text record to and from JSON text; the scene-data overloads go through the same two
 * functions, so both uses share one form.
 */
#include "theme/text_data.h"

#include <stdexcept>

#include "platform/json.h"

namespace kestrava {

TextData TextData::parse(std::string_view json) {
  const Json j = parse_plain_record(json, "text record");
  TextData t;
  t.Bdate = plain_text_member(j, "text record", "Bdate");
  t.Bmonth = plain_text_member(j, "text record", "Bmonth");
  t.data = plain_text_list_member(j, "text record", "data");
  return t;
}

std::string TextData::to_json() const {
  nlohmann::ordered_json j;
  // An absent day or month is written as null, while an absent name list is written as an empty
  // array.
  j["Bdate"] = Bdate ? nlohmann::ordered_json(*Bdate) : nlohmann::ordered_json(nullptr);
  j["Bmonth"] = Bmonth ? nlohmann::ordered_json(*Bmonth) : nlohmann::ordered_json(nullptr);
  j["data"] = data ? nlohmann::ordered_json(*data) : nlohmann::ordered_json::array();
  return j.dump();
}

void to_json(Json& j, const TextData& t) { j = Json::parse(t.to_json()); }
void from_json(const Json& j, TextData& t) { t = TextData::parse(j.dump()); }

}  // namespace kestrava
