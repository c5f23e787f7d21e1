// Fitting a text to its box: shrink, then wrap, then ellipsize (see TextFit in text_layout.h).
//
// Cost: a text that fits at its largest size is laid out once. Otherwise the smallest size is tried
// next, and only a text that fits there is searched for its size (about eight layouts of a text
// small enough to fit the box). A text too long even wrapped is laid out wrapped once, then only the
// part that the box shows is laid out again while the cut is searched, so a hostile text costs a
// few layouts of itself, never one per character.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/text_layout.h"

namespace kestrava::raster {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

struct Fitting {
  FontCollection& fonts;
  const TextStyle& style;
  float width, height;

  TextLayout at(std::string_view text, float size, bool wrap) const {
    TextStyle s = style;
    s.fit = {};
    s.size_px = size;
    s.horizontal_overflow = wrap ? HorizontalOverflow::wrap : HorizontalOverflow::overflow;
    // Every line is kept: whether they fit is decided here.
    s.vertical_overflow = VerticalOverflow::overflow;
    return layout_text(fonts, text, s, width, height);
  }
  bool fits(const TextLayout& l, int max_lines) const {
    return static_cast<int>(l.lines.size()) <= max_lines && l.content_width <= width + 0.01f &&
           l.content_height <= height + 0.01f;
  }
  // Lines of the given size the box holds whole (at least one).
  int lines_held(float size) const {
    if (fonts.size() == 0) return 1;
    const FontMetrics fm = fonts.face(0).metrics(size);
    const float line = fm.line_height() * style.line_spacing;
    const float first = fm.ascender + fm.descender;
    if (!(height >= first) || !(line > 0)) return 1;
    return clamp_cast(std::floor((height - first) / line + 1e-4f), 0, kMaxLinesPerText - 1) + 1;
  }
};

// The text cut at a cluster boundary and ended in an ellipsis, as long as it fits in `lines` lines at
// `size`; `wrapped` is the whole text laid out wrapped at that size.
TextLayout ellipsize(const Fitting& f, std::string_view text, const TextLayout& wrapped, float size, int lines) {
  const int last = std::min(lines, static_cast<int>(wrapped.lines.size())) - 1;
  const int end = last >= 0 ? wrapped.lines[static_cast<std::size_t>(last)].end_char : 0;
  // Cuts between clusters as HarfBuzz gave them: the first character of every glyph's cluster.
  std::vector<int> cuts;
  for (const PlacedGlyph& g : wrapped.glyphs)
    if (g.char_index > 0 && g.char_index < end) cuts.push_back(g.char_index);
  // A cut at the very end would add an ellipsis to a whole text (one too wide in a single cluster).
  if (end < wrapped.utf16_length) cuts.push_back(end);
  if (cuts.empty()) cuts.push_back(0);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  auto with_ellipsis = [&](int cut) {
    std::string s(text.substr(0, utf8_offset(text, cut)));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const int at = utf16_length(s);
    s.append(kEllipsis);
    TextLayout l = f.at(s, size, true);
    l.ellipsis_at = at;
    return l;
  };
  // The longest cut that fits; failing every one, the shortest.
  std::size_t lo = 0, hi = cuts.size();
  TextLayout best;
  bool found = false;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    TextLayout l = with_ellipsis(cuts[mid]);
    if (f.fits(l, lines)) {
      best = std::move(l);
      found = true;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (!found) best = with_ellipsis(cuts.front());
  return best;
}

}  // namespace

TextLayout fit_text(FontCollection& fonts, std::string_view utf8, const TextStyle& style, float box_width,
                    float box_height) {
  const Fitting f{fonts, style, box_width, box_height};
  const float largest = style.size_px;
  float smallest = style.fit.min_size_px;
  if (!(smallest > 0 && smallest < largest)) smallest = largest;
  const int max_lines = std::clamp(style.fit.max_lines, 1, kMaxLinesPerText);
  const bool wrap = max_lines > 1;
  TextLayout out = f.at(utf8, largest, wrap);
  if (!(largest > 0 && largest <= kMaxTextPixels) || f.fits(out, max_lines)) return out;
  const bool shortened = out.shortened;
  const int utf16_length = out.utf16_length;
  TextLayout small = smallest < largest ? f.at(utf8, smallest, wrap) : std::move(out);
  if (f.fits(small, max_lines)) {
    // Quarter pixels, as glyphs are cached: `fitting` fits, `too_big` does not.
    int fitting = clamp_cast(std::ceil(smallest * 4), 1, 4 * static_cast<int>(kMaxTextPixels));
    int too_big = clamp_cast(std::floor(largest * 4), fitting, 4 * static_cast<int>(kMaxTextPixels));
    out = std::move(small);
    while (too_big - fitting > 1) {
      const int mid = fitting + (too_big - fitting) / 2;
      TextLayout l = f.at(utf8, mid / 4.0f, wrap);
      if (f.fits(l, max_lines)) {
        fitting = mid;
        out = std::move(l);
      } else {
        too_big = mid;
      }
    }
    return out;
  }
  // Below the smallest size: wrapped into the lines the box holds, then ellipsized.
  const int room = f.lines_held(smallest);
  TextLayout wrapped = wrap ? std::move(small) : f.at(utf8, smallest, true);
  if (f.fits(wrapped, room)) return wrapped;
  out = ellipsize(f, utf8, wrapped, smallest, room);
  out.shortened = out.shortened || shortened;
  out.utf16_length = utf16_length;
  return out;
}

}  // namespace kestrava::raster
