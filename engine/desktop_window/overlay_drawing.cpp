/*
 * Blends solid boxes and laid-out text straight into an 8-bit RGBA surface. A text box is laid out
 * before anything is drawn, because the height of its background follows from its lines; the
 * glyphs then go over the background, clipped to the same rectangle. Both functions leave the
 * surface alone when there is nothing they can draw.
 */
#include "engine/desktop_window/overlay_drawing.h"

#include <algorithm>
#include <cmath>

#include "engine/raster/font.h"
#include "engine/raster/text_draw.h"
#include "engine/raster/text_layout.h"

namespace kestrava::desktop {

// Multiplies the colour by its alpha once, then makes each channel s + d * keep. White at alpha
// 0.5 over a channel of 100 gives 127.5 + 50 = 177.5, stored as 178.
void fill_box(raster::Surface& target, raster::RectI box, raster::ColorF colour) {
  if (target.format() != raster::PixelFormat::rgba8) return;
  box = raster::intersect(box, target.bounds());
  if (box.empty()) return;
  const float a = std::clamp(colour.a, 0.0f, 1.0f);
  const float keep = 1 - a;
  const float r = colour.r * a * 255, g = colour.g * a * 255, b = colour.b * a * 255, al = a * 255;
  for (int y = box.y0; y < box.y1; ++y) {
    raster::Pixel* row = target.row(y);
    for (int x = box.x0; x < box.x1; ++x) {
      const raster::Pixel p = row[x];
      auto mix = [&](std::uint32_t d, float s) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(s + d * keep), 0L, 255L));
      };
      row[x] = raster::pack(mix(raster::red(p), r), mix(raster::green(p), g), mix(raster::blue(p), b),
                            mix(raster::alpha(p), al));
    }
  }
}

namespace {
// Built on the first call and kept until the process ends, so later calls skip the font setup.
raster::FontCollection& overlay_fonts() {
  static raster::FontCollection fonts = raster::FontCollection::with_system_fallbacks();
  return fonts;
}
}  // namespace

int draw_text_box(raster::Surface& target, std::string_view text, const TextBox& box) {
  raster::FontCollection& fonts = overlay_fonts();
  if (fonts.size() == 0 || box.width <= 8) return 0;
  raster::TextStyle style;
  style.size_px = box.size_px;
  style.vertical_overflow = raster::VerticalOverflow::overflow;
  // A quarter of the text size, at least 2: size 22 gives 5, so a box 400 wide leaves 390 for the
  // lines.
  const int pad = std::max(2, static_cast<int>(box.size_px / 4));
  const float limit = box.max_height > 0 ? static_cast<float>(box.max_height - 2 * pad) : 1e6f;
  if (!(limit > 0)) return 0;
  style.vertical_overflow = box.max_height > 0 ? raster::VerticalOverflow::truncate : raster::VerticalOverflow::overflow;
  raster::TextLayout layout = raster::layout_text(fonts, text, style, static_cast<float>(box.width - 2 * pad), limit);
  float bottom = 0;
  const raster::FontMetrics m = fonts.face(0).metrics(box.size_px);
  // With no lines, bottom stays 0 and the box is just its padding.
  for (const raster::TextLine& l : layout.lines) bottom = std::max(bottom, l.baseline + m.descender);
  const int height = static_cast<int>(std::ceil(bottom)) + 2 * pad;
  if (box.background.a > 0) fill_box(target, {box.x, box.y, box.x + box.width, box.y + height}, box.background);
  raster::GlyphRun run = raster::make_glyph_run(fonts, layout, {static_cast<float>(box.x + pad), static_cast<float>(box.y + pad)});
  raster::GlyphRunDraw how;
  how.color = box.colour;
  how.clip = raster::RectI{box.x, box.y, box.x + box.width, box.y + height};
  raster::draw_glyph_run(target, run, how);
  return height;
}

}  // namespace kestrava::desktop
