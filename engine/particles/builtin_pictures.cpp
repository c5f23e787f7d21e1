// The built-in pictures particles and glows draw when a theme gives none.
#include <algorithm>
#include <cmath>

#include "engine/particles/particle_draws.h"

namespace kestrava::particles {

namespace {

constexpr int kSize = 64;

// A premultiplied white picture whose alpha is `coverage(dx, dy)` at each pixel centre (-1..1 across).
template <class F>
std::shared_ptr<const raster::Texture> make_picture(F coverage) {
  raster::Surface s(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    raster::Pixel* row = s.row(y);
    for (int x = 0; x < kSize; ++x) {
      const float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
      const std::uint32_t a = raster::unit_to_byte(std::clamp(coverage(dx, dy), 0.0f, 1.0f));
      row[x] = raster::pack(a, a, a, a);
    }
  }
  return raster::make_shared_texture(std::move(s));
}

}  // namespace

const std::shared_ptr<const raster::Texture>& soft_dot_texture() {
  static const auto dot = make_picture([](float dx, float dy) {
    const float r = std::sqrt(dx * dx + dy * dy);
    const float t = std::clamp(1 - r, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);  // smooth fall-off to nothing at the rim
  });
  return dot;
}

const std::shared_ptr<const raster::Texture>& flare_texture() {
  static const auto flare = make_picture([](float dx, float dy) {
    const float r = std::sqrt(dx * dx + dy * dy);
    const float core = std::exp(-r * r * 18.0f);
    const float halo = 0.35f * std::clamp(1 - r, 0.0f, 1.0f) * std::clamp(1 - r, 0.0f, 1.0f);
    const float ring = 0.25f * std::exp(-(r - 0.7f) * (r - 0.7f) * 300.0f);
    const float streak = 0.5f * std::exp(-dy * dy * 900.0f) * std::clamp(1 - std::abs(dx), 0.0f, 1.0f);
    return (core + halo + ring + streak) * std::clamp((1 - r) * 6, 0.0f, 1.0f);
  });
  return flare;
}

}  // namespace kestrava::particles
