// The two plain records a host sends as JSON text, the theme description and the text record, read
// alike: null or missing members are absent, a member of the wrong kind is refused by name.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "theme/bundle_details.h"
#include "theme/text_data.h"

namespace kestrava {
namespace {

std::string refusal(auto parse) {
  try {
    parse();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(read)";
}

TEST(ThemeDescription, MembersAreTextsOrAbsent) {
  const BundleDetails d = BundleDetails::parse(
      R"({"bundlePath": "/t/card.pkg", "prefabName": "CardTheme", "imagesPath": null, "extra": [1, {"a": true}]})");
  EXPECT_EQ(d.bundlePath, "/t/card.pkg");
  EXPECT_EQ(d.prefabName, "CardTheme");
  EXPECT_EQ(d.imagesPath, std::nullopt);
  EXPECT_EQ(d.musicPath, std::nullopt);
  EXPECT_EQ(BundleDetails::parse(d.to_json()).to_json(), d.to_json());
}

TEST(ThemeDescription, AMemberThatIsNotTextIsRefusedByName) {
  const struct {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"bundlePath": "/t/card.pkg", "prefabName": 7})", "theme description: prefabName is not a string"},
      {R"({"bundlePath": 1.5})", "theme description: bundlePath is not a string"},
      {R"({"musicPath": ["/s.mp3"]})", "theme description: musicPath is not a string"},
      {R"({"imagesPath": false})", "theme description: imagesPath is not a string"},
      {R"(["bundlePath"])", "JSON parse error: the theme description is not a JSON object"},
      {R"({"bundlePath": )", "JSON parse error: "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusal([&] { BundleDetails::parse(c.json); }).substr(0, std::string(c.says).size()), c.says) << c.json;
}

TEST(TextRecord, MembersOfTheWrongKindAreRefusedByName) {
  const struct {
    const char* json;
    const char* says;
  } cases[] = {
      {R"({"Bdate": 12})", "text record: Bdate is not a string"},
      {R"({"Bmonth": {}})", "text record: Bmonth is not a string"},
      {R"({"data": "Ann"})", "text record: data is not an array of strings"},
      {R"({"data": ["Ann", 2]})", "text record: data is not an array of strings"},
      {R"(7)", "JSON parse error: the text record is not a JSON object"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal([&] { TextData::parse(c.json); }), c.says) << c.json;
  const TextData t = TextData::parse(R"({"Bdate": "12", "Bmonth": null, "data": ["Ann", "Bo"], "other": 1})");
  EXPECT_EQ(t.Bdate, "12");
  EXPECT_EQ(t.Bmonth, std::nullopt);
  EXPECT_EQ(t.data, (std::vector<std::string>{"Ann", "Bo"}));
  EXPECT_EQ(t.to_json(), R"({"Bdate":"12","Bmonth":null,"data":["Ann","Bo"]})");
}

}  // namespace
}  // namespace kestrava
