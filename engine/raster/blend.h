#pragma once
// Blend modes and their span functions: one small loop per mode and target format, from the span
// table (spans.h), picked once per draw. Sources are premultiplied pixels already tinted and scaled
// by coverage.
#include <cstdint>
#include <string_view>
#include <optional>

#include "engine/raster/color.h"

namespace kestrava::raster {

enum class BlendMode {
  normal,    // premultiplied over: s + d (1 - sa)
  additive,  // s + d, saturated
  screen,    // s + d - s d, per channel
};

std::string_view blend_mode_name(BlendMode mode);
std::optional<BlendMode> blend_mode_from_name(std::string_view name);

using SpanBlendRgba8 = void (*)(Pixel* dst, const Pixel* src, int count);
using SpanBlendHalf = void (*)(std::uint16_t* dst, const Pixel* src, int count);

SpanBlendRgba8 span_blend_rgba8(BlendMode mode);
SpanBlendHalf span_blend_half(BlendMode mode);

// One pixel, for tests and slow paths.
Pixel blend_pixel(BlendMode mode, Pixel dst, Pixel src);

}  // namespace kestrava::raster
