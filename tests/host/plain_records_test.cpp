// The two plain records a host sends as JSON text, the theme description and the text record, read
// alike: null or missing members are absent, a member of the wrong kind is refused by name.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json.h"
#include "theme/bundle_details.h"
#include "theme/text_data.h"

namespace kestrava {
namespace {

// JSON text goes through the record parsers and the member readers, and the outcome is compared
// either with the values read or with the words of the refusal. A refusal is a
// std::invalid_argument, which the tests turn into text so that one table can hold many cases. The
// strict readers refuse a missing member or one of the wrong kind, while the lenient ones return
// no value.
std::string refusal(auto parse) {
  try {
    parse();
  } catch (const std::invalid_argument& e) {
    // Only this exception type counts as a refusal; another one leaves the helper and fails the
    // test.
    return e.what();
  }
  // This text matches no expected message, so a parser that accepts bad input fails the
  // comparison.
  return "(read)";
}

TEST(ThemeDescription, MembersAreTextsOrAbsent) {
  // imagesPath is null and musicPath is missing, and both end up without a value. The unknown
  // member "extra" is skipped whatever is nested in it.
  const BundleDetails d = BundleDetails::parse(
      R"({"bundlePath": "/t/card.pkg", "prefabName": "CardTheme", "imagesPath": null, "extra": [1, {"a": true}]})");
  EXPECT_EQ(d.bundlePath, "/t/card.pkg");
  EXPECT_EQ(d.prefabName, "CardTheme");
  EXPECT_EQ(d.imagesPath, std::nullopt);
  EXPECT_EQ(d.musicPath, std::nullopt);
  // Absent members have to survive the round trip too: the text written from the record parses to
  // a record that writes the same text.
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
  // Only the beginning is compared, cut to the length of the expected text, because the message
  // for the truncated document goes on in words the table leaves open.
  for (const auto& c : cases)
    EXPECT_EQ(refusal([&] { BundleDetails::parse(c.json); }).substr(0, std::string(c.says).size()), c.says) << c.json;
}

TEST(TextRecord, MembersOfTheWrongKindAreRefusedByName) {
  // One wrong element is enough to refuse a list: ["Ann", 2] gives the same message as a plain
  // string in its place.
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
  // The absent month is written as null, not left out, and the unknown member "other" is gone.
  EXPECT_EQ(t.to_json(), R"({"Bdate":"12","Bmonth":null,"data":["Ann","Bo"]})");
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

using Ordered = nlohmann::ordered_json;

// The member readers in the records' own words, and in the words a reader with published messages
// gives them (the host protocol's); bytes that are not UTF-8 in a value still make a message.
TEST(PlainRecordMembers, RequiredMembersAreReadOrRefusedInTheReadersWords) {
  // The first function words a missing member and the second one of the wrong kind. The second
  // receives the name, the expected kind and the value found, already turned into text.
  const PlainWording published{[](std::string_view n) { return "missing field \"" + std::string(n) + "\""; },
                               [](std::string_view n, std::string_view expected, std::string_view got) {
                                 return "\"" + std::string(n) + "\" must be " + std::string(expected) + ", got " +
                                        std::string(got);
                               }};
  // "big" is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. The table
  // expects a refusal, not a wrapped value such as -1.
  Ordered j = Ordered::parse(R"({"op": "Play", "count": -3, "big": 18446744073709551615, "half": 2.5, "none": null})");
  // Set in code because the JSON parser rejects text that is not UTF-8.
  j["bytes"] = std::string("a\xff");
  enum Kind { text, integer };
  struct Case {
    Kind kind;
    const char* name;
    std::string plain, in_published_words;  // what is read, or the refusal
  } cases[] = {
      {text, "op", "Play", "Play"},
      {integer, "count", "-3", "-3"},
      {text, "missing", "command: missing is missing", "missing field \"missing\""},
      {integer, "missing", "command: missing is missing", "missing field \"missing\""},
      {text, "count", "command: count is not a string", "\"count\" must be a string, got -3"},
      {text, "none", "command: none is not a string", "\"none\" must be a string, got null"},
      {integer, "bytes", "command: bytes is not an integer", "\"bytes\" must be an integer, got \"a\xef\xbf\xbd\""},
      {integer, "half", "command: half is not an integer", "\"half\" must be an integer, got 2.5"},
      {integer, "big", "command: big is not an integer", "\"big\" must be an integer, got 18446744073709551615"},
  };
  // The byte ff comes back unchanged here; it is replaced by U+FFFD only where a refusal quotes
  // the value.
  EXPECT_EQ(plain_required_text(j, "command", "bytes"), "a\xff");  // a string is read as it is
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Turns a text, an integer or a refusal into one string, so both kinds of reader share the
    // table: count reads as "-3".
    auto read = [&](const PlainWording& w) {
      try {
        return c.kind == text ? plain_required_text(j, "command", c.name, w)
                              : std::to_string(plain_required_integer(j, "command", c.name, w));
      } catch (const std::invalid_argument& e) {
        return std::string(e.what());
      }
    };
    // An empty wording selects the plain words, which begin with the record name passed in, here
    // "command". Both readings must agree on whether the member is refused and differ only in the
    // message.
    EXPECT_EQ(read({}), c.plain);
    EXPECT_EQ(read(published), c.in_published_words);
  }
}

// Data read leniently: a member of another kind, or none, is no value.
TEST(PlainRecordMembers, LenientMembersAreTheirKindOrNone) {
  const Json j = Json::parse(R"({"class": "AudioSpectrum", "bias": 2.5, "on": true, "kids": [], "name": 7})");
  EXPECT_EQ(plain_text_if_any(j, "class"), "AudioSpectrum");
  EXPECT_EQ(plain_text_if_any(j, "name"), std::nullopt);
  // 2.5 has an exact float value, so plain equality is enough.
  EXPECT_EQ(plain_number_if_any(j, "bias"), 2.5f);
  EXPECT_EQ(plain_number_if_any(j, "class"), std::nullopt);
  EXPECT_EQ(plain_bool_if_any(j, "on"), true);
  // A number is not converted to a truth value, even though 2.5 is not zero.
  EXPECT_EQ(plain_bool_if_any(j, "bias"), std::nullopt);
  // An empty array still counts as present, so the pointer is not null; asking for an object at
  // the same name gives null.
  EXPECT_NE(plain_member_if(j, "kids", Json::value_t::array), nullptr);
  EXPECT_EQ(plain_member_if(j, "kids", Json::value_t::object), nullptr);
  // The outer value is an array that contains the very text looked for, but only an object has
  // members, so there is no value and no exception.
  EXPECT_EQ(plain_text_if_any(Json::array({"class"}), "class"), std::nullopt);
}

}  // namespace
}  // namespace kestrava
