#pragma once
// Float-to-integer conversion for pixel coordinates and sizes. Positions, sizes and scales come from
// theme data, animation curves, particles and the host, so they may be huge, infinite or not a
// number; converting such a value straight to int is undefined behaviour.
#include <cmath>

namespace kestrava::raster {

// Far beyond any surface (sides are at most 16384), far inside int: sums and differences of two
// such values, and four times one, still fit.
inline constexpr int kPixelLimit = 1 << 24;

// Whether a coordinate lies within the range to_pixel keeps exactly (false for NaN).
inline bool within_pixel_limit(double v) { return std::abs(v) < kPixelLimit; }

// v truncated towards zero, saturated to +-kPixelLimit; NaN gives -kPixelLimit, off every surface.
// Round (floor, ceil, round) before calling.
inline int to_pixel(double v) {
  if (!(v > -kPixelLimit)) return -kPixelLimit;
  if (!(v < kPixelLimit)) return kPixelLimit;
  return static_cast<int>(v);
}

}  // namespace kestrava::raster
