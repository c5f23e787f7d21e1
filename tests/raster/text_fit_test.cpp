// Fitting names to their box: shrinking between two sizes, wrapping below the smallest, and only
// then an ellipsis between clusters, in Latin, Arabic (right to left, joined) and Devanagari
// (conjuncts and vowel signs).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/raster/font.h"
#include "engine/raster/text_layout.h"
#include "engine/raster/text_layout_cache.h"

namespace kestrava::raster {
namespace {

FontCollection& fonts() {
  static FontCollection f = FontCollection::with_system_fallbacks();
  return f;
}

const std::string kLatin = "Alexandra Konstantinopoulou-Smith";
// 60 characters.
const std::string kArabic = "عبد الرحمن بن محمد بن عبد الله بن عبد العزيز آل سعود الهاشمي";
const std::string kDevanagari = "श्रीमती अनुष्का कृष्णमूर्ति त्रिपाठी";

TextStyle fitted(float largest, float smallest, int lines) {
  TextStyle s;
  s.size_px = largest;
  s.horizontal = HorizontalAlign::center;
  s.vertical = VerticalAlign::middle;
  s.fit = {true, smallest, lines};
  return s;
}

// UTF-16 indices where clusters start in the text laid out whole on one line.
std::set<int> cluster_starts(const std::string& text, float size) {
  TextStyle s;
  s.size_px = size;
  s.horizontal_overflow = HorizontalOverflow::overflow;
  std::set<int> out;
  for (const PlacedGlyph& g : layout_text(fonts(), text, s, 1e6f, 1e6f).glyphs) out.insert(g.char_index);
  return out;
}

// Whether the text laid out plainly at a size fits the box in that many lines.
bool fits_unfitted(const std::string& text, float size, int lines, float w, float h) {
  TextStyle s;
  s.size_px = size;
  s.horizontal_overflow = lines > 1 ? HorizontalOverflow::wrap : HorizontalOverflow::overflow;
  s.vertical_overflow = VerticalOverflow::overflow;
  const TextLayout l = layout_text(fonts(), text, s, w, h);
  return static_cast<int>(l.lines.size()) <= lines && l.content_width <= w && l.content_height <= h;
}

TEST(TextFit, NamesShrinkWrapAndEllipsizeWithinTheirBox) {
  enum class Expect { largest, shrunk, wrapped, ellipsized };
  struct Case {
    const char* what;
    const std::string& text;
    float box_w, box_h;
    TextStyle style;
    Expect expect;
    int lines;  // lines laid out
  };
  const Case cases[] = {
      {"a short name keeps its size", kLatin, 2000, 110, fitted(70, 30, 1), Expect::largest, 1},
      {"a long name shrinks onto one line", kLatin, 680, 110, fitted(70, 30, 1), Expect::shrunk, 1},
      {"below the smallest size it wraps", kLatin, 480, 110, fitted(70, 36, 1), Expect::wrapped, 2},
      {"then it ends in an ellipsis", kLatin, 300, 60, fitted(70, 36, 1), Expect::ellipsized, 1},
      {"two lines before shrinking further", kLatin, 520, 160, fitted(60, 20, 2), Expect::shrunk, 2},
      {"an Arabic name shrinks", kArabic, 680, 110, fitted(70, 20, 1), Expect::shrunk, 1},
      {"an Arabic name wraps", kArabic, 680, 110, fitted(70, 34, 1), Expect::wrapped, 2},
      {"an Arabic name ellipsizes", kArabic, 360, 60, fitted(60, 34, 1), Expect::ellipsized, 1},
      {"a Devanagari name shrinks", kDevanagari, 500, 110, fitted(70, 20, 1), Expect::shrunk, 1},
      {"a Devanagari name ellipsizes", kDevanagari, 260, 70, fitted(60, 34, 1), Expect::ellipsized, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextLayout l = layout_text(fonts(), c.text, c.style, c.box_w, c.box_h);
    ASSERT_FALSE(l.glyphs.empty());
    EXPECT_EQ(static_cast<int>(l.lines.size()), c.lines);
    EXPECT_LE(l.content_width, c.box_w + 0.01f);
    EXPECT_LE(l.content_height, c.box_h + 0.01f);
    for (const PlacedGlyph& g : l.glyphs) {
      EXPECT_GE(g.x, -0.5f);
      EXPECT_LE(g.x, c.box_w);
    }
    EXPECT_EQ(l.utf16_length, utf16_length(c.text));
    switch (c.expect) {
      case Expect::largest:
        EXPECT_EQ(l.size_px, c.style.size_px);
        break;
      case Expect::shrunk:
        EXPECT_LT(l.size_px, c.style.size_px);
        EXPECT_GT(l.size_px, c.style.fit.min_size_px);
        // The largest size that fits, to a quarter pixel.
        EXPECT_FALSE(fits_unfitted(c.text, l.size_px + 0.25f, c.style.fit.max_lines, c.box_w, c.box_h));
        break;
      case Expect::wrapped:
      case Expect::ellipsized:
        EXPECT_EQ(l.size_px, c.style.fit.min_size_px);
        break;
    }
    if (c.expect != Expect::ellipsized) {
      EXPECT_EQ(l.ellipsis_at, -1);
      // Every character shows (a space where a line breaks draws nothing).
      std::set<int> shown;
      for (const PlacedGlyph& g : l.glyphs) shown.insert(g.char_index);
      for (std::size_t i = 0; i < c.text.size(); ++i)
        if (c.text[i] == ' ') shown.insert(utf16_length(c.text.substr(0, i)));
      EXPECT_EQ(shown, cluster_starts(c.text, l.size_px));
      continue;
    }
    // Cut between clusters, the ellipsis the last character.
    ASSERT_GT(l.ellipsis_at, 0);
    EXPECT_TRUE(cluster_starts(c.text, l.size_px).contains(l.ellipsis_at)) << l.ellipsis_at;
    int last_char = -1;
    for (const PlacedGlyph& g : l.glyphs) last_char = std::max(last_char, g.char_index);
    EXPECT_EQ(last_char, l.ellipsis_at);
  }
}

TEST(TextFit, RightToLeftKeepsItsDirectionAndEndsOnTheLeft) {
  const TextLayout l = layout_text(fonts(), kArabic, fitted(60, 34, 1), 360, 60);
  ASSERT_GT(l.ellipsis_at, 0);
  float first_x = 0, ellipsis_x = 0, min_x = 1e9f, max_x = -1e9f;
  for (const PlacedGlyph& g : l.glyphs) {
    if (g.char_index == 0) first_x = g.x;
    if (g.char_index == l.ellipsis_at) ellipsis_x = g.x;
    min_x = std::min(min_x, g.x);
    max_x = std::max(max_x, g.x);
  }
  EXPECT_EQ(first_x, max_x);      // the first letter on the right
  EXPECT_EQ(ellipsis_x, min_x);   // the ellipsis where the line ends, on the left
  // Still joined: the kept letters shape to the glyphs of the whole name (the last one may take
  // its final form).
  TextStyle whole;
  whole.size_px = l.size_px;
  whole.horizontal_overflow = HorizontalOverflow::overflow;
  const TextLayout full = layout_text(fonts(), kArabic, whole, 1e6f, 1e6f);
  std::set<std::pair<int, std::uint32_t>> full_glyphs;
  for (const PlacedGlyph& g : full.glyphs) full_glyphs.insert({g.char_index, g.glyph});
  int same = 0, kept = 0;
  for (const PlacedGlyph& g : l.glyphs)
    if (g.char_index < l.ellipsis_at - 1) {
      ++kept;
      same += full_glyphs.contains({g.char_index, g.glyph});
    }
  EXPECT_GT(kept, 5);
  EXPECT_EQ(same, kept);
}

TEST(TextFit, AHostileTextEndsInAnEllipsisAtTheSmallestSize) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "word ";
  const TextLayout l = layout_text(fonts(), text, fitted(60, 20, 2), 600, 200);
  EXPECT_GT(l.ellipsis_at, 0);
  EXPECT_LE(l.content_height, 200.01f);
  EXPECT_EQ(l.size_px, 20);
  // A box too small for one line still shows the start and the ellipsis.
  const TextLayout tiny = layout_text(fonts(), kLatin, fitted(60, 30, 1), 40, 5);
  EXPECT_GT(tiny.ellipsis_at, 0);
  EXPECT_FALSE(tiny.glyphs.empty());
  // One letter wider than its box is not followed by an ellipsis: the ellipsis takes its place.
  const TextLayout letter = layout_text(fonts(), "W", fitted(60, 30, 1), 5, 5);
  EXPECT_EQ(letter.ellipsis_at, 0);
  for (const PlacedGlyph& g : letter.glyphs) EXPECT_LT(g.char_index, letter.utf16_length);
}

TEST(TextFit, TheCacheKeepsFittedAndPlainLayoutsApart) {
  TextLayoutCache cache;
  TextStyle plain = fitted(70, 30, 1);
  plain.fit = {};
  const auto a = cache.get(fonts(), kLatin, plain, 300, 60);
  const auto b = cache.get(fonts(), kLatin, fitted(70, 30, 1), 300, 60);
  const auto c = cache.get(fonts(), kLatin, fitted(70, 40, 1), 300, 60);
  EXPECT_EQ(a.layout->ellipsis_at, -1);
  EXPECT_EQ(b.layout->size_px, 30);
  EXPECT_EQ(c.layout->size_px, 40);
}

}  // namespace
}  // namespace kestrava::raster
