/*
 * Decodes a text to code points, bounds it, and lays it out one paragraph at a time into lines of
 * positioned glyphs. Each paragraph is shaped twice: prepare_paragraph shapes it whole to measure
 * advances, break_lines picks ranges from those advances, and layout_text then shapes each line's
 * pieces for the glyphs it keeps. Inside a paragraph, positions are code point indices; they
 * become UTF-16 indices of the whole text only on output. The glyph count and the remaining font
 * lookups are passed by reference, so they run on across paragraphs. Alignment comes last, once
 * the number of lines is known.
 */
#include "engine/raster/text_layout.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace kestrava::raster {

namespace {

// The three vectors run in parallel as decoded. bound_text shortens only the first two, so byte
// offsets may be looked up only in a text that has not been through it.
struct Decoded {
  std::vector<char32_t> cps;
  std::vector<int> utf16_index;  // per code point
  std::vector<std::size_t> byte;  // per code point: its offset in the UTF-8 text
  int utf16_length = 0;
};

// Accepts any bytes: each round consumes at least one and yields exactly one code point, so broken
// input costs replacements but never stops the loop.
Decoded decode_utf8(std::string_view s) {
  Decoded d;
  std::size_t i = 0;
  auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xc0) == 0x80; };
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xfffd;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xe0) == 0xc0 && cont(i + 1)) {
      cp = ((c & 0x1fu) << 6) | (s[i + 1] & 0x3fu);
      len = 2;
      // Overlong forms count as invalid but are consumed whole: C0 80 decodes to 0 and becomes one
      // U+FFFD, not two.
      if (cp < 0x80) cp = 0xfffd;
    } else if ((c & 0xf0) == 0xe0 && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0fu) << 12) | ((s[i + 1] & 0x3fu) << 6) | (s[i + 2] & 0x3fu);
      len = 3;
      // Surrogates are no characters in UTF-8 either: ED A0 80 gives 0xD800 and is replaced.
      if (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff)) cp = 0xfffd;
    } else if ((c & 0xf8) == 0xf0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3fu) << 12) | ((s[i + 2] & 0x3fu) << 6) | (s[i + 3] & 0x3fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10ffff) cp = 0xfffd;
    } else {
      // A cut or broken sequence: one replacement for the lead and the continuation bytes after it.
      const std::size_t want = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 1;
      while (len < want && cont(i + len)) ++len;
    }
    d.cps.push_back(cp);
    // The index is taken before the length grows. A letter, an emoji beyond U+FFFF and another
    // letter get 0, 1 and 3, with a total length of 4.
    d.utf16_index.push_back(d.utf16_length);
    d.byte.push_back(i);
    d.utf16_length += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return d;
}

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Characters HarfBuzz folds into the cluster before them: marks, joiners and what follows a zero-width
// joiner, emoji modifiers and tags.
bool joins_previous(hb_unicode_funcs_t* uf, char32_t c, char32_t prev) {
  switch (hb_unicode_general_category(uf, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      break;
  }
  return c == 0x200c || c == 0x200d || prev == 0x200d || (c >= 0x1f3fb && c <= 0x1f3ff) ||
         (c >= 0xe0020 && c <= 0xe007f);
}

// Drops what lies past the bounds on marks per cluster, clusters per line and lines per text; the
// UTF-16 indices kept are those of the whole text. True when anything was dropped.
bool bound_text(Decoded& d) {
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  std::vector<char32_t> cps;
  std::vector<int> utf16;
  cps.reserve(d.cps.size());
  utf16.reserve(d.cps.size());
  bool dropped = false, rest_of_line_dropped = false;
  int lines = 1, clusters = 0, marks = 0;
  char32_t prev = 0;
  for (std::size_t i = 0; i < d.cps.size(); ++i) {
    const char32_t c = d.cps[i];
    if (c == '\n') {
      // Counting starts at one line, so 99 line feeds pass and the hundredth ends the text, itself
      // included.
      if (++lines > kMaxLinesPerText) {
        dropped = true;
        break;
      }
      clusters = marks = 0;
      prev = 0;
      rest_of_line_dropped = false;
    } else if (rest_of_line_dropped) {
      continue;
    } else if (clusters > 0 && joins_previous(uf, c, prev)) {
      // Updated even when the character is dropped, so what follows a dropped joiner still counts
      // towards the same cluster.
      prev = c;
      if (++marks > kMaxMarksPerCluster) {
        dropped = true;
        continue;
      }
    } else {
      // A mark at the start of a line has nothing to join, so it also lands here and counts as a
      // cluster.
      prev = c;
      marks = 0;
      if (++clusters > kMaxClustersPerLine) {
        // From the 501st cluster on, everything up to the next line feed is skipped, its marks
        // included.
        dropped = rest_of_line_dropped = true;
        continue;
      }
    }
    cps.push_back(c);
    utf16.push_back(d.utf16_index[i]);
  }
  if (dropped) {
    d.cps = std::move(cps);
    d.utf16_index = std::move(utf16);
  }
  return dropped;
}

// A stretch that can be shaped in one call. An odd level reads right to left.
struct Run {
  int begin = 0, end = 0;  // code point range within the paragraph
  int level = 0;
  hb_script_t script = HB_SCRIPT_COMMON;
  int face = 0;
};

// Measures are in pixels; y_offset points up, as HarfBuzz gives it, and is flipped when the glyph
// is placed.
struct ShapedGlyph {
  std::uint32_t glyph;
  float advance, x_offset, y_offset;
  int cluster;  // code point index in the paragraph
};

std::vector<ShapedGlyph> shape(FontCollection& fonts, const std::vector<char32_t>& para, const Run& run,
                               float size, int& shaped) {
  hb_buffer_t* buf = hb_buffer_create();
  // The whole paragraph is passed with the run as a range in it, so HarfBuzz sees the neighbouring
  // characters as context for joining, and cluster values come out as paragraph indices.
  hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(para.data()), static_cast<int>(para.size()),
                      static_cast<unsigned>(run.begin), run.end - run.begin);
  hb_buffer_set_direction(buf, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, run.script);
  // Marks stay in the cluster of their base character. The code points after a cluster's first
  // then have no advance of their own, which is how break_lines recognises them.
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
  hb_font_t* font = fonts.face(run.face).shaping_font(size);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  std::vector<ShapedGlyph> out(n);
  shaped += static_cast<int>(n);
  // Positions arrive in 64ths of a pixel: an advance of 672 is 10.5.
  for (unsigned i = 0; i < n; ++i)
    out[i] = {info[i].codepoint, pos[i].x_advance / 64.0f, pos[i].x_offset / 64.0f, pos[i].y_offset / 64.0f,
              static_cast<int>(info[i].cluster)};
  hb_buffer_destroy(buf);
  return out;
}

// Runs of one bidi level, script and face over [0, n) of a paragraph.
std::vector<Run> itemise(FontCollection& fonts, const std::vector<char32_t>& para,
                         const std::vector<FriBidiLevel>& levels, int& lookups_left) {
  const int n = static_cast<int>(para.size());
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> script(n);
  for (int i = 0; i < n; ++i) script[i] = hb_unicode_script(uf, para[i]);
  // Common and inherited characters take the script around them.
  hb_script_t last = HB_SCRIPT_INVALID;
  for (int i = 0; i < n; ++i) {
    const hb_script_t s = script[i];
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) {
      if (last != HB_SCRIPT_INVALID) script[i] = last;
    } else {
      last = s;
    }
  }
  // The backward pass serves characters that had no script before them: in "1. abc" the digit, the
  // dot and the space take Latin from the "a". A paragraph without any definite script keeps its
  // original values.
  last = HB_SCRIPT_INVALID;
  for (int i = n - 1; i >= 0; --i) {
    const hb_script_t s = script[i];
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) {
      if (last != HB_SCRIPT_INVALID) script[i] = last;
    } else {
      last = s;
    }
  }
  std::vector<int> face(n, 0);
  int current = -1;
  for (int i = 0; i < n; ++i) {
    const char32_t c = para[i];
    // Looked up again because script[i] is already resolved and no longer tells whether the
    // character was neutral.
    const hb_script_t raw = hb_unicode_script(uf, c);
    const bool neutral = raw == HB_SCRIPT_COMMON || raw == HB_SCRIPT_INHERITED;
    // A space after an emoji takes the text's font: the emoji font's spaces are an emoji wide.
    const bool keeps_face = current >= 0 && !(is_space(c) && fonts.face(current).is_color());
    // Neutral characters stay in the current face if it has them, which avoids needless run
    // breaks. Inherited ones, such as combining marks, stay even without a glyph, because a mark
    // in another face would be shaped apart from its base.
    if (neutral && keeps_face && (raw == HB_SCRIPT_INHERITED || fonts.face(current).has_glyph(c))) {
      face[i] = current;
      continue;
    }
    // The budget is shared by the whole layout, so many unknown characters early in a text leave
    // fewer searches for later ones.
    int f = fonts.face_for(c, &lookups_left);
    if (f < 0) f = current >= 0 ? current : 0;  // drawn as the face's missing glyph
    face[i] = f;
    current = f;
  }
  std::vector<Run> runs;
  for (int i = 0; i < n; ++i) {
    // Runs come out in text order, without gaps or overlaps; the binary search in layout_text
    // depends on that.
    if (!runs.empty() && runs.back().level == levels[i] && runs.back().script == script[i] &&
        runs.back().face == face[i]) {
      runs.back().end = i + 1;
      continue;
    }
    runs.push_back({i, i + 1, levels[i], script[i], face[i]});
  }
  return runs;
}

// The per-code-point vectors have equal length, and the runs index into them.
struct Paragraph {
  std::vector<char32_t> cps;
  std::vector<int> utf16;  // per code point
  std::vector<FriBidiLevel> levels;
  std::vector<Run> runs;
  std::vector<float> advance;  // per code point: its cluster's advance on the first code point
};

// Shapes the paragraph for its widths only; the glyphs are discarded. An empty paragraph gets no
// runs.
Paragraph prepare_paragraph(FontCollection& fonts, std::vector<char32_t> cps, std::vector<int> utf16, float size,
                            int& shaped, int& lookups_left) {
  Paragraph p;
  p.cps = std::move(cps);
  p.utf16 = std::move(utf16);
  const int n = static_cast<int>(p.cps.size());
  p.levels.assign(n, 0);
  if (n > 0) {
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    const auto* str = reinterpret_cast<const FriBidiChar*>(p.cps.data());
    fribidi_get_bidi_types(str, n, types.data());
    fribidi_get_bracket_types(str, n, types.data(), brackets.data());
    // The paragraph's direction is left open, so FriBidi takes it from the first strongly
    // directional character.
    FriBidiParType dir = FRIBIDI_PAR_ON;
    // Zero means failure; the text is then laid out left to right.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &dir, p.levels.data()) == 0)
      std::fill(p.levels.begin(), p.levels.end(), 0);
  }
  p.runs = itemise(fonts, p.cps, p.levels, lookups_left);
  p.advance.assign(n, 0.0f);
  // Advances add up on the cluster's first code point: if "fi" becomes one ligature, "f" carries
  // its whole width and "i" has 0.
  for (const Run& r : p.runs)
    for (const ShapedGlyph& g : shape(fonts, p.cps, r, size, shaped))
      if (g.cluster >= 0 && g.cluster < n) p.advance[g.cluster] += g.advance;
  return p;
}

// Line ranges [begin, end) in code points; with a width limit breaks after spaces, or inside a word
// that alone is too wide.
std::vector<std::pair<int, int>> break_lines(const Paragraph& p, float max_width, bool wrap) {
  const int n = static_cast<int>(p.cps.size());
  std::vector<std::pair<int, int>> lines;
  if (!wrap || n == 0) {
    lines.push_back({0, n});
    return lines;
  }
  int start = 0;
  while (start < n) {
    float width = 0;
    int last_break = -1;  // index after a space run
    int i = start;
    for (; i < n; ++i) {
      const bool space = is_space(p.cps[i]);
      // Spaces never force a break, so they may hang past the edge, and i > start leaves at least
      // one character on a line, so the loop always advances. With advances of 10 and a limit of
      // 50, "aaa bbb" overflows at the second "b" (60); the cut goes to index 4, giving [0, 4) and
      // [4, 7).
      if (!space && width + p.advance[i] > max_width + 0.01f && i > start) {
        // Break at the last space opportunity, else inside the word (keeping clusters whole).
        int cut = last_break > start ? last_break : i;
        while (cut > start + 1 && cut < n && p.advance[cut] == 0.0f) --cut;
        lines.push_back({start, cut});
        start = cut;
        while (start < n && is_space(p.cps[start])) ++start;
        break;
      }
      width += p.advance[i];
      // The opportunity lies after the last space of a group, so the whole group stays with the
      // earlier line. Spaces that end the paragraph offer none.
      if (space && i + 1 < n && !is_space(p.cps[i + 1])) last_break = i + 1;
    }
    if (i >= n) {
      lines.push_back({start, n});
      break;
    }
  }
  if (lines.empty()) lines.push_back({0, 0});
  return lines;
}

}  // namespace

int utf16_length(std::string_view utf8) { return decode_utf8(utf8).utf16_length; }

std::size_t utf8_offset(std::string_view utf8, int utf16_index) {
  const Decoded d = decode_utf8(utf8);
  // An index inside a surrogate pair moves on to the next character: with starts 0, 1 and 3, index
  // 2 finds 3. Indices ascend, as the search requires.
  const auto at = std::lower_bound(d.utf16_index.begin(), d.utf16_index.end(), utf16_index);
  return at == d.utf16_index.end() ? utf8.size() : d.byte[static_cast<std::size_t>(at - d.utf16_index.begin())];
}

TextLayout layout_text(FontCollection& fonts, std::string_view utf8, const TextStyle& style, float box_width,
                       float box_height) {
  // fit_text calls back here with the fit settings cleared, so this goes only one level deep.
  if (style.fit.shrink) return fit_text(fonts, utf8, style, box_width, box_height);
  TextLayout out;
  out.size_px = style.size_px;
  Decoded d = decode_utf8(utf8);
  // Taken before bounding, so it counts the whole text even when part of it is dropped.
  out.utf16_length = d.utf16_length;
  out.shortened = bound_text(d);
  if (fonts.size() == 0 || !(style.size_px > 0 && style.size_px <= kMaxTextPixels)) return out;
  // Face 0 sets the vertical metrics for every line, so fallback fonts do not change the line
  // spacing.
  const FontMetrics fm = fonts.face(0).metrics(style.size_px);
  const float line_height = fm.line_height() * style.line_spacing;
  const bool wrap = style.horizontal_overflow == HorizontalOverflow::wrap;

  // Lines wait here unaligned, because their vertical place depends on how many are kept.
  struct PendingLine {
    std::vector<PlacedGlyph> glyphs;  // x from the line start
    TextLine line;
  };
  std::vector<PendingLine> pending;
  float widest = 0;
  int lookups_left = kMaxFontLookupsPerText;

  std::size_t at = 0;
  // The comparison includes the end, so an empty text still makes one empty line and "a\n" makes
  // two.
  while (at <= d.cps.size()) {
    std::size_t end = at;
    while (end < d.cps.size() && d.cps[end] != '\n') ++end;
    std::size_t para_end = end;
    // A carriage return before the line feed, or at the end of the text, is not laid out.
    if (para_end > at && d.cps[para_end - 1] == '\r') --para_end;
    Paragraph p = prepare_paragraph(
        fonts, std::vector<char32_t>(d.cps.begin() + at, d.cps.begin() + para_end),
        std::vector<int>(d.utf16_index.begin() + at, d.utf16_index.begin() + para_end), style.size_px,
        out.shaped_glyphs, lookups_left);
    const int para_utf16_end = end < d.cps.size() ? d.utf16_index[end] : d.utf16_length;
    for (auto [lb, le] : break_lines(p, box_width, wrap)) {
      // Wrapping makes lines too: past the bound the rest is not laid out.
      if (static_cast<int>(pending.size()) >= kMaxLinesPerText) {
        out.shortened = true;
        break;
      }
      PendingLine pl;
      // Trailing spaces are not drawn and add nothing to the width, so centred and right-aligned
      // lines sit by their visible text. The line's end_char still covers them.
      int shown_end = le;
      while (shown_end > lb && is_space(p.cps[shown_end - 1])) --shown_end;
      // Runs cut to the line, in visual order (reverse from the highest level down to the lowest odd one).
      // Only the runs from the first that ends inside the line are looked at, so a paragraph of many
      // runs and many lines costs their sum, not their product.
      std::vector<Run> runs;
      for (auto r = std::partition_point(p.runs.begin(), p.runs.end(), [first = lb](const Run& x) { return x.end <= first; });
           r != p.runs.end() && r->begin < shown_end; ++r) {
        const int b = std::max(r->begin, lb), e = std::min(r->end, shown_end);
        if (b < e) runs.push_back({b, e, r->level, r->script, r->face});
      }
      // With runs A0 B1 C2 D1 E0 (the digit is the level), level 2 reverses C alone and level 1
      // turns B C D into D C B, giving A D C B E. Without an odd level min_odd stays at 1000 and
      // nothing moves. Glyphs inside a right-to-left run already come from HarfBuzz in visual
      // order.
      int max_level = 0, min_odd = 1000;
      for (const Run& r : runs) {
        max_level = std::max(max_level, r.level);
        if (r.level & 1) min_odd = std::min(min_odd, r.level);
      }
      for (int lvl = max_level; lvl >= min_odd && lvl > 0; --lvl)
        for (std::size_t i = 0; i < runs.size();) {
          if (runs[i].level < lvl) {
            ++i;
            continue;
          }
          std::size_t j = i;
          while (j < runs.size() && runs[j].level >= lvl) ++j;
          std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
          i = j;
        }
      float pen = 0;
      // Shaped anew because the line may hold only part of a run and the measuring pass kept no
      // glyphs. Runs are now in visual order, so the pen simply moves right.
      for (const Run& r : runs)
        for (const ShapedGlyph& g : shape(fonts, p.cps, r, style.size_px, out.shaped_glyphs)) {
          const int ci = std::clamp(g.cluster, 0, static_cast<int>(p.cps.size()) - 1);
          pl.glyphs.push_back({r.face, g.glyph, pen + g.x_offset, -g.y_offset, p.utf16[ci]});
          pen += g.advance;
        }
      pl.line.width = pen;
      // An index at the paragraph's end has no code point to look up, so the position of the line
      // feed, or the text's full length, stands in. An empty line gets it for both ends.
      pl.line.first_char = lb < static_cast<int>(p.utf16.size()) ? p.utf16[lb] : para_utf16_end;
      pl.line.end_char = le < static_cast<int>(p.utf16.size()) ? p.utf16[le] : para_utf16_end;
      widest = std::max(widest, pen);
      pending.push_back(std::move(pl));
    }
    if (end >= d.cps.size() || static_cast<int>(pending.size()) >= kMaxLinesPerText) break;
    at = end + 1;
  }

  const int total_lines = static_cast<int>(pending.size());
  out.content_width = widest;
  // Line height separates baselines, so only the gaps between lines count it: with ascender 30,
  // descender 10 and line height 48, three lines take 40 + 96 = 136.
  out.content_height = total_lines > 0 ? fm.ascender + fm.descender + (total_lines - 1) * line_height : 0;
  // Vertical truncation keeps the lines that fit whole.
  int kept = total_lines;
  if (style.vertical_overflow == VerticalOverflow::truncate) {
    // In those numbers a box 100 high keeps two lines (88) and drops the third (136). A box lower
    // than the first line keeps none.
    kept = 0;
    while (kept < total_lines && fm.ascender + fm.descender + kept * line_height <= box_height + 0.01f) ++kept;
  }
  const float block = kept > 0 ? fm.ascender + fm.descender + (kept - 1) * line_height : 0;
  float top = 0;
  // Uses the height of the kept lines only. Where overflow is allowed, top can be negative: a
  // block of 136 in a box of 100 starts at -18 and sticks out equally on both sides.
  if (style.vertical == VerticalAlign::middle) top = (box_height - block) * 0.5f;
  if (style.vertical == VerticalAlign::bottom) top = box_height - block;
  for (int i = 0; i < kept; ++i) {
    PendingLine& pl = pending[i];
    float left = 0;
    if (style.horizontal == HorizontalAlign::center) left = (box_width - pl.line.width) * 0.5f;
    if (style.horizontal == HorizontalAlign::right) left = box_width - pl.line.width;
    pl.line.baseline = top + fm.ascender + i * line_height;
    pl.line.left = left;
    // Each glyph is copied and moved from line-relative to box-relative coordinates; glyphs of
    // truncated lines never reach the output.
    for (PlacedGlyph g : pl.glyphs) {
      g.x += left;
      g.y += pl.line.baseline;
      out.glyphs.push_back(g);
    }
    out.lines.push_back(pl.line);
  }
  return out;
}

}  // namespace kestrava::raster
