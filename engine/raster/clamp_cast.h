#pragma once
// Float-to-integer conversion for drawing. Positions, sizes, scales, colours and coverage come from
// theme data, animation curves, particles and the host, so they may be huge, infinite or not a
// number; converting such a value straight to an integer is undefined behaviour. Every float that
// becomes an integer in the raster and the renderer goes through clamp_cast or one of the pixel
// helpers below.
#include <cstdint>

namespace kestrava::raster {

// Far beyond any surface (sides are at most 16384), far inside int: sums and differences of two
// such values, and four times one, still fit.
inline constexpr int kPixelLimit = 1 << 24;

// v saturated to [lo, hi], then truncated towards zero; NaN gives lo.
template <class Int>
constexpr Int clamp_cast(double v, Int lo, Int hi) {
  if (!(v > static_cast<double>(lo))) return lo;
  if (!(v < static_cast<double>(hi))) return hi;
  return static_cast<Int>(v);
}

// Whether a coordinate lies within the range the pixel helpers keep exactly (false for NaN).
constexpr bool within_pixel_limit(double v) { return v > -kPixelLimit && v < kPixelLimit; }

// A coordinate truncated towards zero, saturated to +-kPixelLimit; NaN gives -kPixelLimit, off
// every surface.
constexpr int to_pixel(double v) { return clamp_cast(v, -kPixelLimit, kPixelLimit); }
// floor and ceil, saturated alike (without a library call: the x86-64 baseline has no rounding
// instruction).
constexpr int floor_pixel(double v) {
  const int i = to_pixel(v);
  return i - (v < i);
}
constexpr int ceil_pixel(double v) {
  const int i = to_pixel(v);
  return i + (v > i);
}

// A unit value (0..1: a colour channel, a coverage) as 0..one, rounded; outside saturates, NaN is 0.
constexpr std::uint32_t unit_scaled(float v, std::uint32_t one) {
  return clamp_cast<std::uint32_t>(v * static_cast<float>(one) + 0.5f, 0u, one);
}

}  // namespace kestrava::raster
