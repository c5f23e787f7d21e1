/*
 * Turns a laid-out text into pixels in two steps: make_glyph_run resolves placed glyphs to bitmaps
 * with whole-pixel positions, and draw_glyph_run blends those bitmaps into a range of rows. The
 * run shares ownership of its bitmaps and is only read while drawing, so one run can serve several
 * calls that each cover their own rows. render_text_surface chains both steps on a fresh surface.
 */
#include "engine/raster/text_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/raster/clamp_cast.h"

namespace kestrava::raster {

GlyphRun make_glyph_run(FontCollection& fonts, const TextLayout& layout, Point origin, int visible_chars,
                        std::optional<RectI> visible) {
  GlyphRun run;
  bool first = true;
  for (const PlacedGlyph& g : layout.glyphs) {
    if (visible_chars >= 0 && g.char_index >= visible_chars) continue;
    if (g.face < 0 || g.face >= fonts.size()) continue;
    const float x = origin.x + g.x, y = origin.y + g.y;
    if (!within_pixel_limit(x) || !within_pixel_limit(y)) continue;  // off every surface, or not a number
    // The pen snaps to quarters: x = 10.3 gives fx = 41, so ix = 10 and sub = 1. Flooring keeps
    // sub in 0..3 left of zero too: x = -0.3 gives fx = -1, ix = -1 and sub = 3.
    const float fx = std::floor(x * 4.0f + 0.5f);  // quarter-pixel pen positions
    const int ix = floor_pixel(fx / 4.0f);
    const int sub = to_pixel(fx) - ix * 4;
    const int iy = to_pixel(std::round(y));
    if (visible) {
      const RectI b = fonts.face(g.face).glyph_bounds(g.glyph, layout.size_px);
      if (intersect(*visible, {ix + b.x0, iy + b.y0, ix + b.x1, iy + b.y1}).empty()) continue;
    }
    auto bm = fonts.face(g.face).glyph(g.glyph, layout.size_px, sub);
    if (bm->width == 0 || bm->height == 0) continue;
    // The bitmap's top counts upwards from the baseline while rows count down, hence the
    // subtraction.
    GlyphRun::Item item{bm, ix + bm->left, iy - bm->top};
    const RectI r{item.x, item.y, item.x + bm->width, item.y + bm->height};
    // The first rectangle replaces the default one, since a union with that would stretch the
    // bounds to (0, 0).
    if (first) {
      run.bounds = r;
      first = false;
    } else {
      run.bounds = {std::min(run.bounds.x0, r.x0), std::min(run.bounds.y0, r.y0), std::max(run.bounds.x1, r.x1),
                    std::max(run.bounds.y1, r.y1)};
    }
    run.items.push_back(std::move(item));
  }
  return run;
}

void draw_glyph_run(Surface& target, const GlyphRun& run, const GlyphRunDraw& how, int row_begin, int row_end) {
  if (run.items.empty() || target.empty()) return;
  RectI limit = intersect(target.bounds(), {0, std::max(0, row_begin), target.width(), std::min(row_end, target.height())});
  if (how.clip) limit = intersect(limit, *how.clip);
  if (intersect(limit, run.bounds).empty()) return;
  const Pixel colour = premultiplied(how.color);
  // Colour glyphs keep their own colours; the text's alpha fades them.
  const std::uint32_t fade = static_cast<std::uint32_t>(clamp_cast(std::lround(std::clamp(how.color.a, 0.0f, 1.0f) * 255), 0, 255));
  // Both must be zero to skip the run, because colour glyphs are drawn from fade alone.
  if (colour == 0 && fade == 0) return;
  const SpanBlendRgba8 blend8 = target.format() == PixelFormat::rgba8 ? span_blend_rgba8(how.blend) : nullptr;
  const SpanBlendHalf blend16 = blend8 ? nullptr : span_blend_half(how.blend);
  std::vector<Pixel> buf;
  for (const GlyphRun::Item& it : run.items) {
    const GlyphBitmap& bm = *it.bitmap;
    const RectI r = intersect(limit, {it.x, it.y, it.x + bm.width, it.y + bm.height});
    if (r.empty()) continue;
    buf.resize(r.width());
    const bool in_colour = !bm.color.empty();
    for (int y = r.y0; y < r.y1; ++y) {
      const std::size_t at = static_cast<std::size_t>(y - it.y) * bm.width + (r.x0 - it.x);
      for (int i = 0; i < r.width(); ++i) {
        // c starts as the glyph's own opacity here, and each mask in the chain then scales it
        // down.
        std::uint32_t c = in_colour ? fade : bm.coverage[at + i];
        for (const AlphaMask* m = how.mask; m && c; m = m->outer) {
          // Masks are sampled at pixel centres; a point that does not map, or maps outside the
          // picture, has alpha 0 and hides the text.
          const auto mp = m->target_to_mask.map(r.x0 + i + 0.5, y + 0.5);
          const Surface& pic = *m->picture;
          std::uint32_t a = 0;
          if (mp) {
            const int mx = floor_pixel(mp->x), my = floor_pixel(mp->y);
            if (mx >= 0 && my >= 0 && mx < pic.width() && my < pic.height()) a = alpha(pic.row(my)[mx]);
          }
          c = mul255(c, a);
        }
        if (in_colour)
          buf[i] = c == 255 ? bm.color[at + i] : scale_pixel(bm.color[at + i], c);
        else
          buf[i] = c == 255 ? colour : scale_pixel(colour, c);
      }
      if (blend8)
        blend8(target.row(y) + r.x0, buf.data(), r.width());
      else
        blend16(target.half_row(y) + static_cast<std::size_t>(r.x0) * 4, buf.data(), r.width());
    }
  }
}

Surface render_text_surface(FontCollection& fonts, const TextLayout& layout, int width, int height,
                            const ColorF& color, int visible_chars, Point from) {
  Surface s(std::max(0, width), std::max(0, height));
  // The origin is negated so that box pixel `from` lands on (0, 0): with from.x = 100, a glyph at
  // x = 130 is drawn at 30.
  const GlyphRun run = make_glyph_run(fonts, layout, {-from.x, -from.y}, visible_chars, s.bounds());
  draw_glyph_run(s, run, {color, BlendMode::normal, std::nullopt, nullptr});
  return s;
}

}  // namespace kestrava::raster
