/*
 * Runs recorded commands against a range of rows. A backward pass first finds, row by row, the
 * widest stretch that a later opaque quad replaces; a forward pass then draws in order, with the
 * base, clears and quads leaving that stretch out. Commands share ownership of their pictures, so
 * the raw mask, texture and effect pointers are rebuilt on the stack for each draw. The list
 * itself is not changed, which lets several threads execute it at once on separate rows.
 */
#include "engine/raster/display_list.h"

#include <algorithm>

#include "engine/raster/half_float.h"

namespace kestrava::raster {

namespace {

// Clears rows [y0, y1) but for each row's hidden span (pixels a later opaque quad replaces).
void clear_rows(Surface& target, const ColorF& c, int y0, int y1, const std::vector<PixelSpan>& hidden) {
  const int w = target.width();
  // Calls fill on what is left either side of the hidden span, clipped to the surface: with w =
  // 100, a span of 20 to 60 gives [0, 20) and [60, 100), and one of -5 to 60 only [60, 100).
  const auto parts = [&](int y, auto&& fill) {
    const std::size_t i = static_cast<std::size_t>(y - y0);
    const PixelSpan h = i < hidden.size() ? hidden[i] : PixelSpan{};
    if (h.x1 <= h.x0) {
      fill(0, w);
      return;
    }
    if (h.x0 > 0) fill(0, std::min(h.x0, w));
    if (h.x1 < w) fill(std::max(h.x1, 0), w);
  };
  if (target.format() == PixelFormat::rgba8) {
    const Pixel p = premultiplied(c);
    for (int y = y0; y < y1; ++y) parts(y, [&](int a, int b) { std::fill(target.row(y) + a, target.row(y) + b, p); });
    return;
  }
  // Alpha is clamped but the colour is not, so a half-float target can hold values above 1: red 4
  // at alpha 0.5 is stored as 2.
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  const std::uint16_t v[4] = {float_to_half(c.r * a), float_to_half(c.g * a), float_to_half(c.b * a),
                              float_to_half(a)};
  for (int y = y0; y < y1; ++y) {
    std::uint16_t* r = target.half_row(y);
    parts(y, [&](int from, int to) {
      for (int x = from; x < to; ++x) std::copy(v, v + 4, r + x * 4);
    });
  }
}

// Copies rows [y0, y1) of `from` into `to` but for each row's hidden span.
void copy_rows(const Surface& from, Surface& to, int y0, int y1, const std::vector<PixelSpan>& hidden) {
  const int w = to.width();
  // The format of `to` decides how both surfaces are read, so they must match.
  const bool eight = to.format() == PixelFormat::rgba8;
  const auto copy = [&](int y, int a, int b) {
    if (eight)
      std::copy(from.row(y) + a, from.row(y) + b, to.row(y) + a);
    else
      std::copy(from.half_row(y) + a * 4, from.half_row(y) + b * 4, to.half_row(y) + a * 4);
  };
  for (int y = y0; y < y1; ++y) {
    const std::size_t i = static_cast<std::size_t>(y - y0);
    const PixelSpan h = i < hidden.size() ? hidden[i] : PixelSpan{};
    if (h.x1 <= h.x0) {
      copy(y, 0, w);
      continue;
    }
    if (h.x0 > 0) copy(y, 0, std::min(h.x0, w));
    if (h.x1 < w) copy(y, std::max(h.x1, 0), w);
  }
}

}  // namespace

namespace {

// The chain of a command's masks, innermost first, in `chain` (which must not grow after this).
const AlphaMask* mask_chain(const std::shared_ptr<const Surface>& inner, const Matrix3& inner_map,
                            const std::vector<MaskLayer>& outer, std::vector<AlphaMask>& chain) {
  chain.clear();
  if (!inner) return nullptr;
  chain.reserve(outer.size() + 1);
  chain.push_back({inner.get(), inner_map, nullptr});
  for (const MaskLayer& l : outer)
    if (l.picture) chain.push_back({l.picture.get(), l.target_to_mask, nullptr});
  // Linked by address after the last push, when the elements no longer move and layers without a
  // picture have been left out.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].outer = &chain[i + 1];
  return &chain.front();
}

// A quad command's draw with its pointers set to what the command holds.
QuadDraw resolved(const QuadCommand& q, std::vector<AlphaMask>& mask) {
  // The copy points into q and `mask`, so both must outlive the draw. A mip-mapped texture takes
  // precedence over a single level.
  QuadDraw d = q.draw;
  if (q.texture) {
    d.texture = q.texture->view();
    d.opaque_texture = q.texture->opaque;
  } else if (q.single_texture) {
    d.texture = std::span<const Surface>(q.single_texture.get(), 1);
  }
  d.mask = mask_chain(q.mask_picture, q.target_to_mask, q.outer_masks, mask);
  d.gradient = q.gradient ? &*q.gradient : nullptr;
  d.tone = q.tone ? &*q.tone : nullptr;
  return d;
}

}  // namespace

void DisplayList::execute_rows(Surface& target, int y0, int y1) const {
  execute_rows(target, y0, y1, 0, commands_.size(), nullptr);
}

void DisplayList::execute_rows(Surface& target, int y0, int y1, std::size_t first, std::size_t last,
                               const Surface* base) const {
  last = std::min(last, commands_.size());
  first = std::min(first, last);
  const std::size_t rows = static_cast<std::size_t>(std::max(0, y1 - y0));
  // For each quad and clear (and the base), the pixels that later opaque quads replace whole on each
  // row (the widest such span), so they are not drawn for nothing.
  std::vector<std::vector<PixelSpan>> hidden(last - first);
  std::vector<PixelSpan> widest(rows), own;
  bool any = false;
  // Going from the last command back, `widest` holds only what comes later in the range. Glyph and
  // band commands get no span: whatever they blend onto a skipped pixel is replaced by the opaque
  // quad after them.
  for (std::size_t i = last; i-- > first;) {
    const auto* q = std::get_if<QuadCommand>(&commands_[i]);
    // Taken before this quad adds its own span, or it would hide itself.
    if (any && (q || std::holds_alternative<ClearCommand>(commands_[i]))) hidden[i - first] = widest;
    if (!q) continue;
    std::vector<AlphaMask> mask;
    const QuadDraw d = resolved(*q, mask);
    if (!can_hide(d)) continue;
    opaque_spans(target, d, y0, y1, own);
    for (std::size_t r = 0; r < rows; ++r)
      if (own[r].x1 - own[r].x0 > widest[r].x1 - widest[r].x0) {
        // Spans are not joined: [0, 40) and [30, 100) leave just [30, 100), the wider one.
        widest[r] = own[r];
        any = true;
      }
  }
  // By now `widest` covers the quads of the whole range, all of which are drawn over the base.
  if (base) copy_rows(*base, target, y0, y1, any ? widest : std::vector<PixelSpan>{});
  for (std::size_t i = first; i < last; ++i) {
    const auto& command = commands_[i];
    if (const auto* c = std::get_if<ClearCommand>(&command)) {
      clear_rows(target, c->color, y0, y1, hidden[i - first]);
    } else if (const auto* q = std::get_if<QuadCommand>(&command)) {
      std::vector<AlphaMask> mask;
      const QuadDraw d = resolved(*q, mask);
      draw_quad(target, d, y0, y1, hidden[i - first].empty() ? nullptr : &hidden[i - first]);
    } else if (const auto* g = std::get_if<GlyphCommand>(&command)) {
      GlyphRunDraw how = g->how;
      std::vector<AlphaMask> mask;
      how.mask = mask_chain(g->mask_picture, g->target_to_mask, g->outer_masks, mask);
      draw_glyph_run(target, g->run, how, y0, y1);
    } else if (const auto* b = std::get_if<BandCommand>(&command)) {
      // Calling an empty std::function would throw.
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
