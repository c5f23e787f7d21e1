// Long names in any script, in every sample theme, as the rendering scene lays them out: each shows
// whole inside the screen, and no two texts (names, day, month, story, watermark) overlap, whichever
// corner the watermark takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

// Puts long names and a watermark into a theme, runs it to the rendering scene and checks the text
// boxes the program reports there. One test goes through the themes, name orders and watermark
// corners, keeping the theme's and the watermark's texts and comparing them pair by pair; the
// other checks the report itself on a single text. Boxes describe a laid-out frame, so a frame
// must run after each change before they are asked for.
const std::string kLatin = "Alexandra Konstantinopoulou-Smith";
const std::string kArabic = "عبد الرحمن بن محمد بن عبد الله بن عبد العزيز آل سعود الهاشمي";  // 60 characters
const std::string kDevanagari = "श्रीमती अनुष्का कृष्णमूर्ति त्रिपाठी";
const std::string kWatermark = "The Konstantinopoulou Family";
const char* const kCorners[] = {"Watermark/TopLeft", "Watermark/TopRight", "Watermark/BottomLeft", "Watermark/BottomRight"};

// One reported text. x0 and y0 are the lower bounds and x1 and y1 the upper ones, in the units of
// the 720 by 1280 screen checked below.
struct Box {
  std::string object, text;
  double x0, y0, x1, y1;
  bool ellipsized;
};

std::vector<Box> boxes_of(const Json& reply) {
  std::vector<Box> out;
  for (const Json& b : reply["boxes"])
    out.push_back({b["object"], b["text"], b["box"][0], b["box"][1], b["box"][2], b["box"][3], b["ellipsized"]});
  return out;
}

// Takes the length the two boxes share on each axis, negative when they are apart, and needs both
// to pass the limit. Boxes spanning x 0 to 100 and 99 to 200 share 1 across, yet overlap only if
// they also share more than 0.5 in height.
bool overlap(const Box& a, const Box& b) {
  // Half a pixel of rounding either way is not an overlap.
  return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5 && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5;
}

// The theme in the rendering scene with these names, the date 28 September and the watermark, after
// its texts have come in.
void enter_rendering(HostDriver& host, const SampleTheme& theme, const std::vector<std::string>& names) {
  // The order matters: the theme is loaded before its texts are edited, and the watermark is typed
  // before DoneWatermark, after which the rendering scene is awaited. Failures throw, since a
  // fatal gtest assertion would only leave this helper and let the calling test run on.
  reach_preview(host);
  if (!host.send(load_theme(description(theme))).ok()) throw std::runtime_error("the theme did not load");
  host.send(frames(20));
  // The record travels as a string inside the command, so it is dumped to text first.
  Json record = {{"Bdate", "28"}, {"Bmonth", "September"}, {"data", names}};
  host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "EditText"}, {"arg", record.dump()}});
  host.send(frames(10));
  host.send({{"cmd", "set"}, {"object", "Canvas/WatermarkPanel"}, {"field", "active"}, {"value", true}});
  host.send({{"cmd", "input"}, {"object", "Canvas/WatermarkPanel/Name"}, {"text", kWatermark}});
  host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "DoneWatermark"}});
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "CardSlideScene"}, {"max_frames", 300}});
  if (!r.ok()) throw std::runtime_error("the rendering scene did not start: " + r.error());
  host.send(frames(150));  // shown in, typed, the story's first sentence under way
}

TEST(NamesFit, LongNamesShowWholeAndNoTextsCollideInAnyTheme) {
  // Each of the three names comes first once and second once, so both name positions meet every
  // script.
  const std::vector<std::vector<std::string>> name_sets = {{kLatin, kArabic}, {kArabic, kDevanagari}, {kDevanagari, kLatin}};
  for (const SampleTheme* theme : {&kSlideshow, &kCard, &kText}) {
    for (const auto& names : name_sets) {
      SCOPED_TRACE(std::string(theme->folder) + ": " + names[0] + " / " + names[1]);
      // A new session for each theme and name order; the four corners then share it, as only the
      // watermark changes between them.
      HostDriver host = app();
      enter_rendering(host, *theme, names);
      for (const char* corner : kCorners) {
        SCOPED_TRACE(corner);
        // Leaves exactly one corner active. Comparing pointers is enough here, because both come
        // from the same array.
        for (const char* c : kCorners)
          ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", c}, {"field", "active"}, {"value", c == corner}}).ok());
        host.send(frames(1));
        HostReply r = host.send({{"cmd", "text_boxes"}});
        ASSERT_TRUE(r.ok()) << r.error();
        std::vector<Box> texts;
        // Keeps a text whose path holds the theme's prefab as a whole step, at the start or
        // further in, or starts with Watermark/; rfind with position 0 is a starts-with test.
        // Texts elsewhere in the scene do not count.
        for (const Box& b : boxes_of(r.reply))
          if (b.object.find(std::string("/") + theme->prefab + "/") != std::string::npos ||
              b.object.rfind(std::string(theme->prefab) + "/", 0) == 0 || b.object.rfind("Watermark/", 0) == 0)
            texts.push_back(b);
        // A name, the day, the month and the watermark at least.
        EXPECT_GE(texts.size(), 4u);
        bool first_name = false, watermark = false;
        for (const Box& b : texts) {
          SCOPED_TRACE(b.object + " \"" + b.text + "\"");
          // This is what shows that a name is whole: the reported text stays complete even when
          // the drawn one is cut short.
          EXPECT_FALSE(b.ellipsized);
          EXPECT_GE(b.x0, 0);
          EXPECT_GE(b.y0, 0);
          EXPECT_LE(b.x1, 720);
          EXPECT_LE(b.y1, 1280);
          // Only the first name has to be present, but a second one in the list must pass the same
          // bounds and overlap checks.
          first_name |= b.text == names[0];
          // The text must sit under the corner just switched on, so a watermark left in another
          // corner does not count.
          watermark |= b.text == kWatermark && b.object.rfind(corner, 0) == 0;
        }
        EXPECT_TRUE(first_name);
        EXPECT_TRUE(watermark);
        // Starting j after i takes each pair once and never a text with itself: four texts give
        // six checks.
        for (std::size_t i = 0; i < texts.size(); ++i)
          for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(overlap(texts[i], texts[j])) << texts[i].object << " and " << texts[j].object;
      }
    }
  }
}

TEST(NamesFit, TextBoxesReportEachTextAsLaidOut) {
  HostDriver host = app();
  // Asked before any frame has run, when nothing is laid out yet; the error must say what to do.
  HostReply early = host.send({{"cmd", "text_boxes"}});
  EXPECT_FALSE(early.ok());
  EXPECT_NE(early.error().find("run frames first"), std::string::npos) << early.error();
  reach_preview(host);
  ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());
  host.send(frames(20));
  const std::string name = "Canvas/CardTheme/Stage/Inner/Name";
  struct Case {
    std::string text;
    bool shrunk, ellipsized;
  };
  // The three outcomes in turn: a short name keeps its size, a long one shrinks and stays whole,
  // and 400 wide letters shrink and are still cut.
  const Case cases[] = {{"Asha", false, false}, {kLatin, true, false}, {std::string(400, 'W'), true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", name}, {"component", "Text"}, {"field", "text"}, {"value", c.text}}).ok());
    host.send(frames(1));
    HostReply r = host.send({{"cmd", "text_boxes"}, {"object", name}});
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.reply["boxes"].size(), 1u) << r.reply.dump();
    const Json& b = r.reply["boxes"][0];
    EXPECT_EQ(b["object"], name);
    // The full text is expected even for the cut case: all 400 letters come back, and only the
    // flag tells of the cut.
    EXPECT_EQ(b["text"], c.text);
    EXPECT_EQ(b["ellipsized"], c.ellipsized);
    // Shrunk means a size below 70, so the short name must come out at 70 or more.
    EXPECT_EQ(b["size"].get<double>() < 70, c.shrunk) << b["size"];
    // The lines lie inside the text's rectangle (the canvas is at its reference size).
    for (int i : {0, 1}) EXPECT_GE(b["box"][i].get<double>(), b["rect"][i].get<double>() - 0.5);
    for (int i : {2, 3}) EXPECT_LE(b["box"][i].get<double>(), b["rect"][i].get<double>() + 0.5);
  }
  // An unknown object is an error, not an empty list of boxes.
  HostReply unknown = host.send({{"cmd", "text_boxes"}, {"object", "Canvas/NoSuchText"}});
  EXPECT_FALSE(unknown.ok());
}

}  // namespace
}  // namespace kestrava::testing
