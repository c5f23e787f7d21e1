#pragma once
// Drawing laid-out text: the glyph bitmaps are fetched (and cached) once on the layout thread into a
// glyph run, which any band thread can then draw as coverage of one colour.
#include <memory>
#include <optional>
#include <vector>

#include "engine/raster/blend.h"
#include "engine/raster/font.h"
#include "engine/raster/quad.h"
#include "engine/raster/surface.h"
#include "engine/raster/text_layout.h"

namespace kestrava::raster {

struct GlyphRun {
  struct Item {
    std::shared_ptr<const GlyphBitmap> bitmap;
    int x = 0, y = 0;  // target pixel of the bitmap's top-left
  };
  std::vector<Item> items;
  RectI bounds;  // union of the items' rectangles
};

// The glyphs of a layout placed at origin (target pixels of the box's top-left), keeping only the
// glyphs whose first character index is below visible_chars (negative: all) and, given `visible`, those
// that reach into it: a glyph that cannot show is never rasterised, so a text scaled far past the
// target costs what shows of it.
GlyphRun make_glyph_run(FontCollection& fonts, const TextLayout& layout, Point origin, int visible_chars = -1,
                        std::optional<RectI> visible = std::nullopt);

struct GlyphRunDraw {
  ColorF color{1, 1, 1, 1};
  BlendMode blend = BlendMode::normal;
  std::optional<RectI> clip;
  const AlphaMask* mask = nullptr;
};

void draw_glyph_run(Surface& target, const GlyphRun& run, const GlyphRunDraw& how, int row_begin, int row_end);
inline void draw_glyph_run(Surface& target, const GlyphRun& run, const GlyphRunDraw& how) {
  draw_glyph_run(target, run, how, 0, target.height());
}

// Renders a layout into a new transparent RGBA8 surface of the given size (white text premultiplied by
// coverage times colour), for drawing text through a transform or with element effects. The surface
// shows the layout's box from `from` (pixels from its top-left), so a part of a large box can be drawn.
Surface render_text_surface(FontCollection& fonts, const TextLayout& layout, int width, int height,
                            const ColorF& color, int visible_chars = -1, Point from = {0, 0});

}  // namespace kestrava::raster
