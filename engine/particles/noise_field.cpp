/*
 * Computes repeatable noise by hashing the eight lattice corners around a point, turning each hash
 * into a gradient, and blending the gradients' dot products with the offsets from those corners.
 * The result depends on the arguments alone, with no seed or stored state.
 */
#include "engine/particles/noise_field.h"

#include <cmath>
#include <cstdint>

namespace kestrava::particles {

namespace {

// Unsigned arithmetic wraps by definition, so negative coordinates hash without overflow.
std::uint32_t hash3(std::int32_t x, std::int32_t y, std::int32_t z) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                    static_cast<std::uint32_t>(z) * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// The twelve edge gradients of a cube (a table: a switch here mispredicts on every corner).
constexpr float kGradients[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                                     {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
                                     {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

float grad(std::uint32_t h, float x, float y, float z) {
  // Four gradients appear twice to fill 16 rows, so a mask picks one without a division.
  const float* g = kGradients[h & 15];
  return g[0] * x + g[1] * y + g[2] * z;
}

// Runs from 0 to 1 with zero slope at both ends, which hides the seams between cells; 0.25 gives
// about 0.104.
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

float gradient_noise(float x, float y, float z) {
  // The lattice is indexed with 32-bit integers; far out (or not a number) the field is still.
  constexpr float kFar = 1e8f;
  // Written as a negated test so that NaN, which fails these comparisons, also returns 0 before
  // the integer casts.
  if (!(std::abs(x) < kFar && std::abs(y) < kFar && std::abs(z) < kFar)) return 0;
  // floor, not truncation, keeps the offsets from going negative below zero: x = -1.25 gives cell
  // -2 and offset 0.75.
  const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy), iz = static_cast<std::int32_t>(fz);
  const float dx = x - fx, dy = y - fy, dz = z - fz;
  const float u = fade(dx), v = fade(dy), w = fade(dz);
  auto corner = [&](int cx, int cy, int cz) {
    return grad(hash3(ix + cx, iy + cy, iz + cz), dx - cx, dy - cy, dz - cz);
  };
  const float x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), u);
  const float x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), u);
  const float x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), u);
  const float x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), u);
  const float n = lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
  return n < -1 ? -1 : (n > 1 ? 1 : n);
}

Vec3 noise_vector(float x, float y, float scroll, bool with_z) {
  // Far-apart offsets make the channels independent.
  return {gradient_noise(x, y, scroll), gradient_noise(x + 131.7f, y - 57.3f, scroll + 19.1f),
          with_z ? gradient_noise(x - 83.9f, y + 211.4f, scroll - 41.5f) : 0.0f};
}

}  // namespace kestrava::particles
