#pragma once
// Colours: straight-alpha float colours as scene data gives them, and the premultiplied RGBA8 pixel
// the raster stores (red in the low byte, so memory order is R, G, B, A).
#include <algorithm>
#include <cstdint>

#include "engine/raster/clamp_cast.h"

namespace kestrava::raster {

struct ColorF {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const ColorF&, const ColorF&) = default;
};

using Pixel = std::uint32_t;

inline std::uint8_t unit_to_byte(float v) { return static_cast<std::uint8_t>(unit_scaled(v, 255)); }

inline Pixel pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}
inline std::uint32_t red(Pixel p) { return p & 0xff; }
inline std::uint32_t green(Pixel p) { return (p >> 8) & 0xff; }
inline std::uint32_t blue(Pixel p) { return (p >> 16) & 0xff; }
inline std::uint32_t alpha(Pixel p) { return p >> 24; }

// Premultiplies a straight colour into a pixel.
inline Pixel premultiplied(const ColorF& c) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  return pack(unit_to_byte(c.r * a), unit_to_byte(c.g * a), unit_to_byte(c.b * a), unit_to_byte(a));
}

// Premultiplied float channels (0..1) of a pixel.
struct PremulF {
  float r = 0, g = 0, b = 0, a = 0;
};
inline PremulF to_premul_f(Pixel p) {
  constexpr float k = 1.0f / 255.0f;
  return {red(p) * k, green(p) * k, blue(p) * k, alpha(p) * k};
}
inline Pixel from_premul_f(const PremulF& c) {
  const std::uint8_t a = unit_to_byte(c.a);
  auto ch = [a](float v) { return std::min<std::uint32_t>(unit_to_byte(v), a); };
  return pack(ch(c.r), ch(c.g), ch(c.b), a);
}

// x * y / 255, rounded, for bytes.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// All four channels of p scaled by f / 255 (f in 0..255), two channels per multiply.
inline Pixel scale_pixel(Pixel p, std::uint32_t f) {
  std::uint32_t rb = (p & 0x00ff00ffu) * f + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  std::uint32_t ga = ((p >> 8) & 0x00ff00ffu) * f + 0x00800080u;
  ga = (ga + ((ga >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return rb | ga;
}

}  // namespace kestrava::raster
