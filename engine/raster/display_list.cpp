#include "engine/raster/display_list.h"

#include <algorithm>

#include "engine/raster/half_float.h"

namespace kestrava::raster {

namespace {

void clear_rows(Surface& target, const ColorF& c, int y0, int y1) {
  if (target.format() == PixelFormat::rgba8) {
    const Pixel p = premultiplied(c);
    for (int y = y0; y < y1; ++y) std::fill(target.row(y), target.row(y) + target.width(), p);
    return;
  }
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  const std::uint16_t v[4] = {float_to_half(c.r * a), float_to_half(c.g * a), float_to_half(c.b * a),
                              float_to_half(a)};
  for (int y = y0; y < y1; ++y) {
    std::uint16_t* r = target.half_row(y);
    for (int x = 0; x < target.width(); ++x) std::copy(v, v + 4, r + x * 4);
  }
}

}  // namespace

void DisplayList::execute_rows(Surface& target, int y0, int y1) const {
  for (const auto& command : commands_) {
    if (const auto* c = std::get_if<ClearCommand>(&command)) {
      clear_rows(target, c->color, y0, y1);
    } else if (const auto* q = std::get_if<QuadCommand>(&command)) {
      QuadDraw d = q->draw;
      if (q->texture)
        d.texture = q->texture->view();
      else if (q->single_texture)
        d.texture = std::span<const Surface>(q->single_texture.get(), 1);
      AlphaMask mask;
      if (q->mask_picture) {
        mask = {q->mask_picture.get(), q->target_to_mask};
        d.mask = &mask;
      } else {
        d.mask = nullptr;
      }
      d.gradient = q->gradient ? &*q->gradient : nullptr;
      d.tone = q->tone ? &*q->tone : nullptr;
      draw_quad(target, d, y0, y1);
    } else if (const auto* g = std::get_if<GlyphCommand>(&command)) {
      GlyphRunDraw how = g->how;
      AlphaMask mask;
      if (g->mask_picture) {
        mask = {g->mask_picture.get(), g->target_to_mask};
        how.mask = &mask;
      } else {
        how.mask = nullptr;
      }
      draw_glyph_run(target, g->run, how, y0, y1);
    } else if (const auto* b = std::get_if<BandCommand>(&command)) {
      if (b->draw) b->draw(target, y0, y1);
    }
  }
}

void DisplayList::execute(Surface& target) const { execute_rows(target, 0, target.height()); }

void DisplayList::execute(Surface& target, ThreadPool& pool) const {
  if (target.empty() || commands_.empty()) return;
  pool.run_bands(target.height(), [&](int y0, int y1) { execute_rows(target, y0, y1); });
}

}  // namespace kestrava::raster
