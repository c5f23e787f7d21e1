/*
 * Translates a blend mode into its name, its one-pixel formula or the matching row function of the
 * span table in use.
 */
#include "engine/raster/blend.h"

#include "engine/raster/pixel_ops.h"
#include "engine/raster/spans.h"

namespace kestrava::raster {

std::string_view blend_mode_name(BlendMode mode) {
  switch (mode) {
    case BlendMode::normal: return "normal";
    case BlendMode::additive: return "additive";
    case BlendMode::screen: return "screen";
  }
  return "normal";
}

// Compares against blend_mode_name's own results, so both directions agree. The match is exact,
// and an unknown name gives nullopt.
std::optional<BlendMode> blend_mode_from_name(std::string_view name) {
  for (BlendMode m : {BlendMode::normal, BlendMode::additive, BlendMode::screen})
    if (blend_mode_name(m) == name) return m;
  return std::nullopt;
}

Pixel blend_pixel(BlendMode mode, Pixel d, Pixel s) {
  switch (mode) {
    case BlendMode::normal: return pixel_ops::over(d, s);
    case BlendMode::additive: return pixel_ops::add(d, s);
    case BlendMode::screen: return pixel_ops::screen(d, s);
  }
  // A value outside the enum leaves the destination pixel unchanged.
  return d;
}

SpanBlendRgba8 span_blend_rgba8(BlendMode mode) { return span_functions().blend(mode); }

SpanBlendHalf span_blend_half(BlendMode mode) {
  // The mode's number is the index, so the table must follow the enum's order.
  return span_functions().blend_half[static_cast<std::size_t>(mode)];
}

}  // namespace kestrava::raster
