/*
 * Decides whether two display-list commands are interchangeable, and counts how many leading
 * commands two lists share. The public functions unwrap the command variant and hand each pair to
 * a same() overload, which works down through draws, masks and effects to single floats compared
 * by their bits. Fields are listed by hand, so a field added to one of these structs goes
 * unnoticed until it is added here too. A difference that would not show in the pixels still
 * counts as a difference.
 */
#include "engine/raster/same_drawing.h"

#include <bit>
#include <cstdint>

namespace kestrava::raster {

namespace {

// Floats compare by their bits: -0 and 0 may round differently, and a NaN equals only itself.
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
// For example 0.0 and -0.0 differ in the sign bit and so are not the same here, though == calls
// them equal.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool same(const Point& a, const Point& b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(const ColorF& a, const ColorF& b) { return same(a.r, b.r) && same(a.g, b.g) && same(a.b, b.b) && same(a.a, b.a); }
bool same(const RectF& a, const RectF& b) {
  return same(a.x0, b.x0) && same(a.y0, b.y0) && same(a.x1, b.x1) && same(a.y1, b.y1);
}
bool same(const Matrix3& a, const Matrix3& b) {
  for (std::size_t i = 0; i < a.m.size(); ++i)
    if (!same(a.m[i], b.m[i])) return false;
  return true;
}
// Angles are not normalised: starts of 0 and 360 degrees count as different.
bool same(const Sector& a, const Sector& b) {
  return same(a.center, b.center) && same(a.start_degrees, b.start_degrees) && same(a.sweep_degrees, b.sweep_degrees) &&
         a.clockwise == b.clockwise;
}
bool same(const GradientEffect& a, const GradientEffect& b) {
  return a.kind == b.kind && same(a.color1, b.color1) && same(a.color2, b.color2) && same(a.color3, b.color3) &&
         same(a.color4, b.color4) && same(a.offset, b.offset) && same(a.offset2, b.offset2) &&
         same(a.rotation_degrees, b.rotation_degrees);
}
bool same(const ToneEffect& a, const ToneEffect& b) { return a.kind == b.kind && same(a.factor, b.factor); }

// Two empty optionals are the same, an empty and a filled one are not. An overload for a new
// payload type must be declared above this template, because argument-dependent lookup does not
// search the unnamed namespace.
template <typename T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // RectI has no overload above, so its own == is used.
  if constexpr (std::is_same_v<T, RectI>)
    return *a == *b;
  else
    return same(*a, *b);
}

bool same_masks(const std::shared_ptr<const Surface>& pa, const Matrix3& ma, const std::vector<MaskLayer>& oa,
                const std::shared_ptr<const Surface>& pb, const Matrix3& mb, const std::vector<MaskLayer>& ob) {
  if (pa != pb || oa.size() != ob.size()) return false;
  // Without a picture on either side the matrices are ignored, whatever they hold.
  if (pa && !same(ma, mb)) return false;
  // Layers are compared in order, so the same layers nested differently do not match.
  for (std::size_t i = 0; i < oa.size(); ++i)
    if (oa[i].picture != ob[i].picture || !same(oa[i].target_to_mask, ob[i].target_to_mask)) return false;
  return true;
}

// The draw's own values; its picture, mask, gradient and tone pointers are the command's to compare.
bool same(const QuadDraw& a, const QuadDraw& b) {
  // The texture levels, mask, gradient and tone are compared by address and not by content.
  return same(a.transform, b.transform) && same(a.rect, b.rect) && same(a.uv, b.uv) && same(a.tint, b.tint) &&
         a.blend == b.blend && a.sampling == b.sampling && a.antialias == b.antialias && same(a.clip, b.clip) &&
         same(a.sector, b.sector) && a.texture.data() == b.texture.data() && a.texture.size() == b.texture.size() &&
         a.mask == b.mask && a.gradient == b.gradient && a.tone == b.tone && a.opaque_texture == b.opaque_texture;
}

bool same(const QuadCommand& a, const QuadCommand& b) {
  // A single-level picture may be a render texture drawn into in place.
  if (a.single_texture || b.single_texture) return false;
  return a.texture == b.texture && same(a.draw, b.draw) && same(a.gradient, b.gradient) && same(a.tone, b.tone) &&
         same_masks(a.mask_picture, a.target_to_mask, a.outer_masks, b.mask_picture, b.target_to_mask, b.outer_masks);
}

bool same(const GlyphCommand& a, const GlyphCommand& b) {
  // Equal sizes are checked first, as the loop indexes both item lists with one counter.
  if (a.run.items.size() != b.run.items.size() || !(a.run.bounds == b.run.bounds)) return false;
  for (std::size_t i = 0; i < a.run.items.size(); ++i) {
    const GlyphRun::Item &x = a.run.items[i], &y = b.run.items[i];
    if (x.bitmap != y.bitmap || x.x != y.x || x.y != y.y) return false;
  }
  return same(a.how.color, b.how.color) && a.how.blend == b.how.blend && same(a.how.clip, b.how.clip) &&
         a.how.mask == b.how.mask &&
         same_masks(a.mask_picture, a.target_to_mask, a.outer_masks, b.mask_picture, b.target_to_mask, b.outer_masks);
}

}  // namespace

bool same_drawing(const DisplayList::Command& a, const DisplayList::Command& b) {
  // Equal indices guarantee that the std::get calls on b below find the same alternative and do
  // not throw.
  if (a.index() != b.index()) return false;
  if (const auto* c = std::get_if<ClearCommand>(&a)) return same(c->color, std::get<ClearCommand>(b).color);
  if (const auto* q = std::get_if<QuadCommand>(&a)) return same(*q, std::get<QuadCommand>(b));
  if (const auto* g = std::get_if<GlyphCommand>(&a)) return same(*g, std::get<GlyphCommand>(b));
  return false;  // a band command is code
}

std::size_t same_first_commands(const std::vector<DisplayList::Command>& a, const std::vector<DisplayList::Command>& b) {
  // Stops at the first mismatch or at the end of the shorter list: lists of 5 and 3 commands that
  // first differ at index 2 give 2, even if later commands match again.
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && same_drawing(a[n], b[n])) ++n;
  return n;
}

}  // namespace kestrava::raster
