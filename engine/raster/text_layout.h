#pragma once
// Laying out a text in a box: UTF-8 in, positioned glyphs out. Paragraphs split on line feeds; each is
// given bidi levels (FriBidi), split into runs of one level, script and face (font fallback), shaped
// with HarfBuzz, broken into lines at spaces (or inside an over-long word), reordered for display and
// aligned. Every glyph remembers the UTF-16 index of its first character, so a visible-character
// limit can show the first k characters.
//
// Cost is bounded per text, whatever it holds: a cluster keeps at most kMaxMarksPerCluster combining
// marks (and other characters that join the one before: joiners, emoji modifiers, tags), a line of
// the text (up to a line feed) at most kMaxClustersPerLine clusters, and a text at most
// kMaxLinesPerText lines, counted before and after wrapping. What lies beyond is dropped and the
// layout says it was shortened (at most 50,000 clusters are shaped, in about 0.1 s); shaping
// a cluster costs HarfBuzz the square of its marks, so a name of one letter and thousands of marks
// would otherwise take seconds.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/raster/color.h"
#include "engine/raster/font.h"

namespace kestrava::raster {

enum class HorizontalAlign { left, center, right };
enum class VerticalAlign { top, middle, bottom };
enum class HorizontalOverflow { wrap, overflow };
enum class VerticalOverflow { truncate, overflow };

// Text larger than this (pixels per em) is laid out as nothing: a glyph's bitmap grows with the
// square of its size, and a glyph this large already covers the largest screen.
inline constexpr float kMaxTextPixels = 4096;

// Unicode's stream-safe limit: no real text stacks more marks on one character.
inline constexpr int kMaxMarksPerCluster = 30;
inline constexpr int kMaxClustersPerLine = 500;
inline constexpr int kMaxLinesPerText = 100;  // lines of the text, and lines it wraps into
// Characters no face has are searched for among the system's fonts at most this many times per
// layout (each search is remembered); the others show as missing until a later layout finds them.
inline constexpr int kMaxFontLookupsPerText = 32;

// Shrinking a text to fit its box (text_fit.cpp): the largest size from size_px down to min_size_px
// (quarter pixels) at which the text fits the box in at most max_lines lines (one: unwrapped). Below
// the smallest size it wraps at min_size_px into as many lines as the box holds, and only when that
// is not enough does the last line end in an ellipsis, cut between two clusters. The overflow modes
// are then set by the fitting, not by the style.
struct TextFit {
  bool shrink = false;
  float min_size_px = 0;
  int max_lines = 1;
};

struct TextStyle {
  float size_px = 32;
  float line_spacing = 1;  // multiplies the font's line height
  HorizontalAlign horizontal = HorizontalAlign::left;
  VerticalAlign vertical = VerticalAlign::top;
  HorizontalOverflow horizontal_overflow = HorizontalOverflow::wrap;
  VerticalOverflow vertical_overflow = VerticalOverflow::truncate;
  TextFit fit;
};

struct PlacedGlyph {
  int face = 0;  // index in the collection
  std::uint32_t glyph = 0;
  float x = 0, y = 0;  // pen position on the baseline, from the box's top-left, in pixels
  int char_index = 0;  // UTF-16 index of the first character of the glyph's cluster
};

struct TextLine {
  float width = 0;      // advance width of what is drawn
  float left = 0;       // where it starts, from the box's left
  float baseline = 0;   // from the box top
  int first_char = 0;   // UTF-16 index range [first_char, end_char)
  int end_char = 0;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  std::vector<TextLine> lines;  // lines kept after vertical truncation
  float size_px = 0;
  int utf16_length = 0;
  float content_width = 0, content_height = 0;  // preferred size of the whole text, unconstrained lines
  bool shortened = false;  // characters past the bounds above were dropped
  int ellipsis_at = -1;  // fitting cut the text before this UTF-16 index and ended it in an ellipsis
  int shaped_glyphs = 0;   // glyphs HarfBuzz produced, over every shaping call of this layout
};

// Lays out text in a box of the given size (pixels). Invalid UTF-8 shows as U+FFFD. A size that is
// not above 0 or is above kMaxTextPixels (or not a number) lays out no glyphs. With style.fit.shrink
// the text is fitted (fit_text); size_px of the result is the size chosen.
TextLayout layout_text(FontCollection& fonts, std::string_view utf8, const TextStyle& style, float box_width,
                       float box_height);
TextLayout fit_text(FontCollection& fonts, std::string_view utf8, const TextStyle& style, float box_width,
                    float box_height);

// Number of UTF-16 code units of a UTF-8 text (what a visible-character limit counts).
int utf16_length(std::string_view utf8);
// Bytes of the UTF-8 text before its UTF-16 index (the whole text's length past its end).
std::size_t utf8_offset(std::string_view utf8, int utf16_index);

}  // namespace kestrava::raster
