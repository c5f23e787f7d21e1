// Text: font fallback per script, shaping direction, wrapping, alignment, truncation, the
// visible-character limit, and bad font data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "engine/files/regular_file.h"
#include "engine/raster/font.h"
#include "engine/raster/text_draw.h"
#include "engine/raster/text_layout.h"
#include "engine/raster/text_layout_cache.h"

namespace kestrava::raster {
namespace {

// The collection is built on the first call and then shared by the tests in this process, so
// system fonts are gathered once. It comes back as a mutable reference, so a change one test makes
// to it reaches the later ones.
FontCollection& fonts() {
  static FontCollection f = FontCollection::with_system_fallbacks();
  return f;
}

TEST(Fonts, SystemFallbacksCoverTheNamesScripts) {
  // Stops here when the collection is empty, because the lookups below could then only fail for
  // want of fonts.
  ASSERT_GT(fonts().size(), 0) << "no system fonts found by fontconfig (fonts-noto-core, fonts-dejavu-core)";
  struct Case {
    char32_t cp;
    const char* family;
  };
  const Case cases[] = {{U'A', "Noto Sans"},
                        {U'\u0906', "Noto Sans Devanagari"},
                        {U'\u0A86', "Noto Sans Gujarati"},
                        {U'\u0623', "Noto Sans Arabic"}};
  for (const Case& c : cases) {
    const int i = fonts().face_for(c.cp);
    // face_for gives an index, and a negative one counts as no face found. The assertion ends the
    // test before such an index reaches face(). The cast prints the code point as a plain number.
    ASSERT_GE(i, 0) << static_cast<int>(c.cp);
    EXPECT_EQ(fonts().face(i).family(), c.family) << static_cast<int>(c.cp);
  }
}

TEST(Fonts, BadFontDataIsReportedByName) {
  try {
    // Four arbitrary bytes cannot be a font. The second argument is only a label for the error,
    // and the catch block looks for its path part. FAIL() is reached only when nothing was thrown.
    FontFace::from_memory({1, 2, 3, 4}, "theme.pkg:fonts/broken.ttf");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("fonts/broken.ttf"), std::string::npos);
  }
  EXPECT_THROW(FontFace::from_memory({}, "empty.ttf"), std::runtime_error);
  EXPECT_THROW(FontFace::from_file("/no/such/font.ttf"), std::runtime_error);
}

TEST(Fonts, FontFileDrawsAsItsBytes) {
  // A font opened by its path draws every glyph as the same font handed over in memory.
  const std::string path = system_fallback_faces().back()->source();
  auto bytes = files::read_regular_file(path, 64u << 20);
  ASSERT_TRUE(bytes) << path;
  auto from_file = FontFace::from_file(path);
  auto from_memory = FontFace::from_memory(*bytes.value, path);
  EXPECT_EQ(from_file->family(), from_memory->family());
  for (const char32_t cp : {U'A', U'g', U'\u00e9', U'%'}) EXPECT_TRUE(from_file->has_glyph(cp));
  for (const std::uint32_t id : {36u, 68u, 200u, 1500u}) {
    const auto a = from_file->glyph(id, 37.25f, 1), b = from_memory->glyph(id, 37.25f, 1);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_GT(a->coverage.size(), 0u) << id;
    EXPECT_EQ(a->coverage, b->coverage);
  }
  EXPECT_EQ(from_file->metrics(20).ascender, from_memory->metrics(20).ascender);
}

TEST(Fonts, FontFileProblemsNameTheFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrava-font-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder.ttf");
  std::ofstream(dir / "empty.ttf").close();
  std::ofstream(dir / "junk.ttf") << std::string(4096, 'x');
  for (const std::string name : {"folder.ttf", "empty.ttf", "junk.ttf", "missing.ttf"}) {
    try {
      FontFace::from_file(dir / name);
      ADD_FAILURE() << name << " opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Fonts, ThemeFontComesFirst) {
  // The DejaVu face given first serves Latin; Devanagari still falls back to Noto.
  auto dejavu = system_fallback_faces().back();
  // The test relies on DejaVu Sans being the last system fallback, so that moving it to the front
  // really changes the order.
  ASSERT_EQ(dejavu->family(), "DejaVu Sans");
  FontCollection c = FontCollection::with_system_fallbacks({dejavu});
  // Index 0 is the face passed in. Noto Sans also has this letter and serves it in the plain
  // system collection, so the result shows that position decides, not coverage alone.
  EXPECT_EQ(c.face_for(U'A'), 0);
  EXPECT_EQ(c.face(c.face_for(U'\u0906')).family(), "Noto Sans Devanagari");
}

// Keeps the default style except for the size, so a test sets just the fields it is about.
TextStyle style(float size) {
  TextStyle s;
  s.size_px = size;
  return s;
}

TEST(TextLayout, ArabicRunsRightToLeft) {
  const TextLayout l = layout_text(fonts(), "أحمد", style(30), 400, 100);
  ASSERT_FALSE(l.glyphs.empty());
  // The order of the glyph list is not relied on. The glyph with the lowest char_index starts the
  // string and the one with the largest x is furthest right; in a right-to-left run both must
  // belong to character 0.
  const auto first = std::min_element(l.glyphs.begin(), l.glyphs.end(),
                                      [](auto& a, auto& b) { return a.char_index < b.char_index; });
  const auto rightmost = std::max_element(l.glyphs.begin(), l.glyphs.end(), [](auto& a, auto& b) { return a.x < b.x; });
  EXPECT_EQ(first->char_index, 0);
  EXPECT_EQ(rightmost->char_index, 0);  // the first letter sits on the right
}

TEST(TextLayout, MixedDirectionsKeepLatinFirstInALatinLine) {
  const TextLayout l = layout_text(fonts(), "Hi أحمد", style(30), 400, 100);
  float latin_max = -1, arabic_min = 1e9f;
  for (const auto& g : l.glyphs) {
    // Indices 0 and 1 are the Latin letters, 2 is the space and the Arabic starts at 3. The space
    // is left out because it belongs to neither side of the comparison.
    if (g.char_index < 2) latin_max = std::max(latin_max, g.x);
    if (g.char_index >= 3) arabic_min = std::min(arabic_min, g.x);
  }
  EXPECT_LT(latin_max, arabic_min);
}

TEST(TextLayout, DevanagariConjunctsShapeToFewerGlyphs) {
  // क्ष is three code points and one conjunct glyph.
  const TextLayout l = layout_text(fonts(), "क्ष", style(30), 400, 100);
  EXPECT_EQ(l.utf16_length, 3);
  // Fewer than three glyphs means that shaping joined at least two of the code points. The lower
  // bound below rules out passing with an empty layout.
  EXPECT_LT(l.glyphs.size(), 3u);
  EXPECT_GE(l.glyphs.size(), 1u);
}

TEST(TextLayout, WrapsAtSpacesWithinTheBox) {
  const std::string words = "one two three four five six seven eight nine ten";
  const TextLayout wrapped = layout_text(fonts(), words, style(20), 120, 1000);
  EXPECT_GT(wrapped.lines.size(), 2u);
  // Half a pixel over the 120 px box is allowed, for rounding in the summed advances.
  for (const auto& line : wrapped.lines) EXPECT_LE(line.width, 120.5f);
  TextStyle over = style(20);
  // With horizontal overflow the same words must stay on one line and run past the box, which
  // shows that the wrapping above came from the width limit.
  over.horizontal_overflow = HorizontalOverflow::overflow;
  const TextLayout one = layout_text(fonts(), words, over, 120, 1000);
  EXPECT_EQ(one.lines.size(), 1u);
  EXPECT_GT(one.lines[0].width, 120);
  // A word longer than the box breaks inside.
  const TextLayout word = layout_text(fonts(), "abcdefghijklmnopqrstuvwxyz", style(20), 60, 1000);
  // There is no space to break at, so more than two lines can only come from breaks between
  // letters.
  EXPECT_GT(word.lines.size(), 2u);
  // Line feeds always break.
  EXPECT_EQ(layout_text(fonts(), "a\nb\n\nc", style(20), 500, 1000).lines.size(), 4u);
}

TEST(TextLayout, AlignsLinesAndBlock) {
  struct Case {
    HorizontalAlign h;
    VerticalAlign v;
    float expect_left, expect_top;  // of the line, as a share of the free space
  };
  for (Case c : {Case{HorizontalAlign::left, VerticalAlign::top, 0, 0},
                 Case{HorizontalAlign::center, VerticalAlign::middle, 0.5f, 0.5f},
                 Case{HorizontalAlign::right, VerticalAlign::bottom, 1, 1}}) {
    TextStyle s = style(20);
    s.horizontal = c.h;
    s.vertical = c.v;
    const TextLayout l = layout_text(fonts(), "Asha", s, 300, 200);
    ASSERT_EQ(l.lines.size(), 1u);
    const float left = l.glyphs.front().x;
    // Free width is the box less the line's width. A 100 px line in the 300 px box leaves 200, so
    // centring puts its left edge at 100 and right alignment at 200. The tolerance leaves room for
    // the first glyph's own offset.
    EXPECT_NEAR(left, (300 - l.lines[0].width) * c.expect_left, 1.5f);
    const FontMetrics m = fonts().face(0).metrics(20);
    // y grows downwards, so the top of the line is its baseline less the ascender. The metrics
    // come from face 0, which must therefore be the face that sets this line's height.
    const float top = l.lines[0].baseline - m.ascender;
    // The descender is a positive distance below the baseline, so ascender plus descender is the
    // height of the one-line block.
    EXPECT_NEAR(top, (200 - m.ascender - m.descender) * c.expect_top, 0.5f);
  }
}

TEST(TextLayout, TruncateKeepsWholeLinesOnly) {
  TextStyle s = style(20);
  const float line = fonts().face(0).metrics(20).line_height();
  // A box of 2.2 line heights holds two whole lines. The third would end at 3.0, so it is dropped
  // entirely instead of being cut.
  const TextLayout l = layout_text(fonts(), "a\nb\nc\nd", s, 300, line * 2.2f);
  EXPECT_EQ(l.lines.size(), 2u);
  s.vertical_overflow = VerticalOverflow::overflow;
  EXPECT_EQ(layout_text(fonts(), "a\nb\nc\nd", s, 300, line * 2.2f).lines.size(), 4u);
  s.line_spacing = 2;
  const TextLayout spaced = layout_text(fonts(), "a\nb", s, 300, 1000);
  // Line spacing multiplies the font's line height, so a factor of 2 puts the baselines two line
  // heights apart.
  EXPECT_NEAR(spaced.lines[1].baseline - spaced.lines[0].baseline, 2 * line, 0.01f);
}

TEST(TextDraw, VisibleCharacterLimitShowsTheFirstCharacters) {
  const TextLayout l = layout_text(fonts(), "Hello world", style(24), 400, 100);
  EXPECT_EQ(l.utf16_length, 11);
  const GlyphRun all = make_glyph_run(fonts(), l, {0, 0});
  // A limit of 0 is a real limit that shows nothing; leaving the argument out, as above, shows the
  // whole text.
  const GlyphRun none = make_glyph_run(fonts(), l, {0, 0}, 0);
  const GlyphRun five = make_glyph_run(fonts(), l, {0, 0}, 5);
  EXPECT_EQ(all.items.size(), 10u);  // the space draws nothing
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(five.items.size(), 5u);
  // The bounds must shrink with the limit. "Hello" ends before the middle of "Hello world", with 2
  // px of slack for glyph edges.
  EXPECT_LE(five.bounds.x1, all.bounds.x1 / 2 + 2);
  // Characters outside the basic plane count two, as in UTF-16.
  EXPECT_EQ(utf16_length("a\xF0\x9F\x98\x80" "b"), 4);
}

TEST(TextDraw, DrawsCoverageInTheTextColour) {
  const TextLayout l = layout_text(fonts(), "I", style(40), 100, 60);
  Surface s = render_text_surface(fonts(), l, 100, 60, {1, 0, 0, 1});
  int solid = 0;
  for (Pixel p : s.pixels()) {
    // The colour is pure red, so green stays 0 at any coverage. Pixels are premultiplied, so red
    // can never exceed alpha, even on the soft edges.
    EXPECT_EQ(green(p), 0u);
    EXPECT_LE(red(p), alpha(p));
    solid += p == pack(255, 0, 0, 255);
  }
  // Counts pixels of full, unblended red, so a letter made only of faint edge pixels would not
  // pass.
  EXPECT_GT(solid, 30);
}

TEST(TextLayout, InvalidUtf8ShowsReplacementCharacters) {
  // The stray 0xff becomes one replacement character and the cut-off sequence e2 82 becomes one
  // more, giving four with a and b. The literal is split after \xff because b is a hex digit and
  // would be read as part of the escape.
  const TextLayout l = layout_text(fonts(), "a\xff" "b\xe2\x82", style(20), 300, 100);
  EXPECT_EQ(l.utf16_length, 4);
  EXPECT_EQ(l.glyphs.size(), 4u);
}

}  // namespace
}  // namespace kestrava::raster

namespace kestrava::raster {
namespace {

TEST(TextDraw, AnimatedSizesKeepCachesBoundedAndRunsValid) {
  // A text whose scale pulses: many sizes, each laid out and drawn; earlier runs stay drawable.
  const GlyphRun first = make_glyph_run(fonts(), layout_text(fonts(), "Asha", style(30), 300, 100), {0, 0});
  for (int i = 0; i < 400; ++i) {
    // Sizes run from 10 to 89.8 px in steps of 0.2, so the 400 rounds ask for 400 different sizes.
    const float size = 10 + i * 0.2f;
    const GlyphRun r = make_glyph_run(fonts(), layout_text(fonts(), "Asha", style(size), 600, 200), {0, 0});
    ASSERT_EQ(r.items.size(), 4u) << size;
  }
  Surface s(300, 100);
  GlyphRunDraw how;
  // This run was made before the loop from a temporary layout that is long gone. Drawing it now
  // shows that it depends neither on that layout nor on cached glyphs that later sizes may have
  // displaced.
  draw_glyph_run(s, first, how);
  int lit = 0;
  for (Pixel p : s.pixels()) lit += alpha(p) > 0;
  EXPECT_GT(lit, 100);
}

std::string repeated(std::string_view piece, int times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// Texts a host or theme may send to make shaping slow: each is cut to the bounds and says so, and
// the glyphs shaped stay within what the bounds allow (HarfBuzz costs the square of a cluster's marks).
TEST(TextLayout, HostileTextsAreShortenedToTheBounds) {
  const std::string acute = "\u0301", zwj = "\u200d";
  struct Case {
    const char* what;
    std::string text;
    bool shortened;
    int max_shaped;     // glyphs HarfBuzz may produce over the whole layout
    int lines_at_most;  // laid-out lines (the box is wide and tall enough for the short ones)
    float box_width;
  };
  const Case cases[] = {
      {"a letter and 20,000 combining marks", "a" + repeated(acute, 20000), true, 2 * (kMaxMarksPerCluster + 1), 1, 400},
      {"20,000 marks and no letter", repeated(acute, 20000), true, 2 * (kMaxMarksPerCluster + 1), 1, 400},
      {"a letter and marks just at the bound", "a" + repeated(acute, kMaxMarksPerCluster), false,
       2 * (kMaxMarksPerCluster + 1), 1, 400},
      {"an emoji joined to 5,000 more", "\U0001F469" + repeated(zwj + "\U0001F469", 5000), true,
       2 * (2 * kMaxMarksPerCluster + 1), 1, 400},
      {"a line of 30,000 letters", repeated("ab", 15000), true, 2 * kMaxClustersPerLine, 1, 1e6f},
      {"30,000 words wrapped in a narrow box", repeated("a ", 30000), true, 2 * kMaxClustersPerLine,
       kMaxLinesPerText, 10},
      {"letters and Arabic alternating, wrapped", repeated("a\u0628", 20000), true, 2 * kMaxClustersPerLine,
       kMaxLinesPerText, 10},
      {"10,000 lines", repeated("a\n", 10000), true, 2 * kMaxLinesPerText, kMaxLinesPerText, 400},
      {"Devanagari name", "\u0930\u0935\u093f", false, 6, 1, 400},
      {"Arabic name with bidi controls", "\u202b\u0623\u062d\u0645\u062f\u202c", false, 20, 1, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextStyle s = style(20);
    s.vertical_overflow = VerticalOverflow::overflow;
    const TextLayout l = layout_text(fonts(), c.text, s, c.box_width, 100);
    EXPECT_EQ(l.shortened, c.shortened);
    EXPECT_GT(l.shaped_glyphs, 0);
    EXPECT_LE(l.shaped_glyphs, c.max_shaped);
    EXPECT_FALSE(l.lines.empty());
    EXPECT_LE(static_cast<int>(l.lines.size()), c.lines_at_most);
    EXPECT_EQ(l.utf16_length, utf16_length(c.text)) << "indices stay those of the whole text";
    for (const PlacedGlyph& g : l.glyphs) ASSERT_LT(g.char_index, l.utf16_length);
  }
}

// Characters no installed font has: each would cost a fontconfig search; a layout makes only a few.
TEST(TextLayout, SearchesForFontsAreBoundedPerLayout) {
  FontCollection fonts = FontCollection::with_system_fallbacks();
  std::string text;
  for (char32_t c = 0xf0000; c < 0xf0000 + 1500; ++c) {  // supplementary private use, in no system font
    text += static_cast<char>(0xf0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (c & 0x3f));
    if ((c & 0x3f) == 0) text += '\n';
  }
  const TextLayout l = layout_text(fonts, text, style(20), 400, 100);
  EXPECT_FALSE(l.glyphs.empty()) << "shown as missing glyphs";
  EXPECT_LE(fonts.lookups_made(), static_cast<std::size_t>(kMaxFontLookupsPerText));
  EXPECT_GT(fonts.lookups_made(), 0u);
  // Latin needs no search, and what was searched for is remembered.
  const std::size_t before = fonts.lookups_made();
  layout_text(fonts, "Asha", style(20), 400, 100);
  layout_text(fonts, text.substr(0, 4), style(20), 400, 100);
  EXPECT_EQ(fonts.lookups_made(), before);
}

TEST(TextLayout, CacheShapesATextOnceAndReportsItsShorteningOnce) {
  TextLayoutCache cache;
  const std::string long_name = "a" + repeated("\u0301", 100);
  const TextLayoutCache::Entry first = cache.get(fonts(), long_name, style(20), 300, 100);
  EXPECT_TRUE(first.layout->shortened);
  EXPECT_TRUE(first.first_shortening);
  const TextLayoutCache::Entry again = cache.get(fonts(), long_name, style(20), 300, 100);
  EXPECT_EQ(again.layout, first.layout) << "the same inputs are not laid out again";
  EXPECT_FALSE(again.first_shortening);
  // Another size (an animated scale) is laid out anew, yet the text is reported only once.
  const TextLayoutCache::Entry bigger = cache.get(fonts(), long_name, style(21), 300, 100);
  EXPECT_NE(bigger.layout, first.layout);
  EXPECT_FALSE(bigger.first_shortening);
  EXPECT_FALSE(cache.get(fonts(), "Asha", style(20), 300, 100).first_shortening);
  // Another collection with the same faces is another key.
  FontCollection copy = fonts();
  EXPECT_NE(cache.get(copy, long_name, style(20), 300, 100).layout, first.layout);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(cache.get(fonts(), "Asha", style(20), nan, 100).layout, cache.get(fonts(), "Asha", style(20), nan, 100).layout);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(cache.get(fonts(), long_name, style(20), 300, 100).first_shortening);
}

// Text far larger than the surface: only the glyphs that reach into it are rasterised, and the glyph
// cache stays within its byte bound however many distinct giant glyphs a text has.
TEST(TextDraw, GiantTextRasterisesOnlyWhatShows) {
  FontCollection fonts = FontCollection::with_system_fallbacks();
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  TextStyle s = style(3000);
  s.horizontal_overflow = HorizontalOverflow::overflow;
  s.vertical_overflow = VerticalOverflow::overflow;
  const TextLayout l = layout_text(fonts, alphabet, s, 100, 100);
  ASSERT_EQ(l.glyphs.size(), alphabet.size());
  const GlyphRun run = make_glyph_run(fonts, l, {0, 0}, -1, RectI{0, 0, 720, 1280});
  EXPECT_GE(run.items.size(), 1u);
  EXPECT_LE(run.items.size(), 2u) << "a glyph 3000 pixels wide leaves room for little else";
  EXPECT_LE(fonts.cached_glyph_bytes(), 2u * 3000 * 3000);
  const Surface picture = render_text_surface(fonts, l, 64, 64, {1, 1, 1, 1}, -1, {20000, 0});
  EXPECT_LE(fonts.cached_glyph_bytes(), 4u * 3000 * 3000);
  // Every glyph, drawn anyway, rotates through a cache that keeps its byte bound.
  make_glyph_run(fonts, l, {0, 0});
  EXPECT_LE(fonts.cached_glyph_bytes(), FontFace::kMaxGlyphBytes) << "all from one face";
  EXPECT_GT(fonts.cached_glyph_bytes(), 0u);
}

}  // namespace
}  // namespace kestrava::raster

namespace kestrava::raster {
namespace {

// The font a text's glyphs come from, when they all come from one.
std::string family_of(const TextLayout& l) {
  std::string family;
  for (const PlacedGlyph& g : l.glyphs) {
    const std::string f = fonts().face(g.face).family();
    if (!family.empty() && f != family) return "several";
    family = f;
  }
  return family;
}

TEST(Fonts, EmojiDrawInColourAtTheTextSize) {
  for (float size : {24.0f, 60.0f}) {
    SCOPED_TRACE(size);
    const TextLayout l = layout_text(fonts(), "\xF0\x9F\x98\x80\xF0\x9F\x8E\x82", style(size), 400, 200);  // 😀🎂
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(family_of(l), "Noto Color Emoji") << "fonts-noto-color-emoji (scripts/bootstrap)";
    const GlyphRun run = make_glyph_run(fonts(), l, {0, 0});
    ASSERT_EQ(run.items.size(), 2u);
    for (const GlyphRun::Item& it : run.items) {
      // Scaled from the font's one picture size to about the size asked.
      EXPECT_GT(it.bitmap->height, size * 0.8f);
      EXPECT_LT(it.bitmap->height, size * 1.4f);
      EXPECT_TRUE(it.bitmap->coverage.empty());
    }
    // White text, yet coloured pixels: the emoji's own colours.
    const Surface s = render_text_surface(fonts(), l, 400, 200, {1, 1, 1, 1});
    int coloured = 0, opaque = 0;
    for (Pixel p : s.pixels()) {
      coloured += alpha(p) > 200 && red(p) > 150 && blue(p) + 80 < red(p);
      opaque += alpha(p) == 255;
    }
    EXPECT_GT(coloured, size * size / 10);
    // The text's alpha fades them.
    const Surface faded = render_text_surface(fonts(), l, 400, 200, {1, 1, 1, 0.5f});
    std::uint32_t most = 0;
    for (Pixel p : faded.pixels()) most = std::max(most, alpha(p));
    EXPECT_GT(opaque, 0);
    EXPECT_NEAR(static_cast<double>(most), 128.0, 2.0);
  }
}

TEST(Fonts, ASpaceAfterAnEmojiIsTheTextsSpace) {
  const TextLayout emoji = layout_text(fonts(), "\xF0\x9F\x98\x80 a", style(40), 400, 100);
  const TextLayout alone = layout_text(fonts(), "\xF0\x9F\x98\x80" "a", style(40), 400, 100);
  ASSERT_EQ(emoji.glyphs.size(), 3u);
  ASSERT_EQ(alone.glyphs.size(), 2u);
  const float space = emoji.glyphs[2].x - alone.glyphs[1].x;
  EXPECT_NEAR(space, 40 * 0.26f, 2.0f);  // Noto Sans's space, not the emoji font's emoji-wide one
}

TEST(Fonts, ChineseJapaneseAndKoreanNamesDrawTheirGlyphs) {
  for (const char* name : {"王小明", "さくら", "김민준"}) {
    SCOPED_TRACE(name);
    const TextLayout l = layout_text(fonts(), name, style(40), 400, 100);
    ASSERT_EQ(l.glyphs.size(), 3u);
    EXPECT_NE(family_of(l).find("CJK"), std::string::npos) << family_of(l) << " (fonts-noto-cjk, scripts/bootstrap)";
    for (const PlacedGlyph& g : l.glyphs) EXPECT_NE(g.glyph, 0u);  // not the missing-glyph box
    const Surface s = render_text_surface(fonts(), l, 400, 100, {1, 1, 1, 1});
    int lit = 0;
    for (Pixel p : s.pixels()) lit += alpha(p) > 128;
    EXPECT_GT(lit, 300);
  }
}

}  // namespace
}  // namespace kestrava::raster
