#pragma once
// The per-pixel arithmetic of the span functions, one pixel at a time: the scalar variant is built
// from these, and every vector variant must give their results bit for bit.
#include <algorithm>
#include <cstdint>

#include "engine/raster/color.h"

namespace kestrava::raster::pixel_ops {

// Coordinate v + k d of a span's k-th sample. Only samples of the span are asked for, and those lie
// inside a picture, so the result always fits; the wrapping arithmetic keeps steps past the end
// (never used) well defined.
inline std::int32_t step(std::int32_t v, std::int32_t d, int k) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) +
                                   static_cast<std::uint32_t>(d) * static_cast<std::uint32_t>(k));
}

// a + (b - a) w / 256 per channel, w in 0..256, two channels per multiply.
inline Pixel lerp(Pixel a, Pixel b, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb = (((a & 0x00ff00ffu) * iw + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
  const std::uint32_t ga = (((a >> 8) & 0x00ff00ffu) * iw + ((b >> 8) & 0x00ff00ffu) * w) & 0xff00ff00u;
  return rb | ga;
}

// The bilinear sample of the 2 x 2 texels from top_left (rows `stride` pixels apart) at fractions
// wx, wy (0..255): vertical first, then horizontal, the order the vector variants use.
inline Pixel bilinear(const Pixel* top_left, int stride, std::uint32_t wx, std::uint32_t wy) {
  return lerp(lerp(top_left[0], top_left[stride], wy), lerp(top_left[1], top_left[stride + 1], wy), wx);
}

// Each channel times its factor (0..256) / 256, rounded.
inline Pixel tint(Pixel s, const std::uint16_t* t) {
  return pack((red(s) * t[0] + 128) >> 8, (green(s) * t[1] + 128) >> 8, (blue(s) * t[2] + 128) >> 8,
              (alpha(s) * t[3] + 128) >> 8);
}

// Premultiplied over: s + d (1 - sa), saturated.
inline Pixel over(Pixel d, Pixel s) {
  const std::uint32_t ia = 255 - alpha(s);
  return pack(std::min(255u, red(s) + mul255(red(d), ia)), std::min(255u, green(s) + mul255(green(d), ia)),
              std::min(255u, blue(s) + mul255(blue(d), ia)), std::min(255u, alpha(s) + mul255(alpha(d), ia)));
}

// s + d, saturated.
inline Pixel add(Pixel d, Pixel s) {
  return pack(std::min(255u, red(s) + red(d)), std::min(255u, green(s) + green(d)),
              std::min(255u, blue(s) + blue(d)), std::min(255u, alpha(s) + alpha(d)));
}

// s + d - s d, per channel.
inline Pixel screen(Pixel d, Pixel s) {
  return pack(red(s) + mul255(red(d), 255 - red(s)), green(s) + mul255(green(d), 255 - green(s)),
              blue(s) + mul255(blue(d), 255 - blue(s)), alpha(s) + mul255(alpha(d), 255 - alpha(s)));
}

}  // namespace kestrava::raster::pixel_ops
