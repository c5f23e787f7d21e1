/*
 * Recolours premultiplied pixels by a gradient or a tone. The gradient sampler works out its axis
 * once, then turns each element position into a colour and multiplies the pixel by it in integer
 * steps; spans go through SSE2 where possible, with the same results. The tone mixes a pixel
 * towards its altered colour and keeps its alpha.
 */
#include "engine/raster/element_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/element_effect_variants.h"

namespace kestrava::raster {

namespace {
ColorF lerp(const ColorF& a, const ColorF& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

GradientSampler::GradientSampler(const GradientEffect& g) : g_(g) {
  const double r = g.rotation_degrees * 3.14159265358979323846 / 180.0;
  cos_ = static_cast<float>(std::cos(r));
  sin_ = static_cast<float>(std::sin(r));
  // The unit square's width along the axis, so the gradient just reaches the corners: at 45
  // degrees it is about 1.414, and corner (1, 1) lands at 0.707 / 1.414 + 0.5 = 1.
  extent_ = std::max(std::abs(cos_) + std::abs(sin_), 1e-6f);
}

ColorF GradientSampler::at(float s, float t) const {
  const float px = s - 0.5f, py = t - 0.5f;
  if (g_.kind == GradientKind::two_colors) {
    const float along = (px * cos_ + py * sin_) / extent_ + 0.5f + g_.offset;
    return lerp(g_.color1, g_.color2, std::clamp(along, 0.0f, 1.0f));
  }
  // Four colours: the element rotated against the corner grid, then shifted.
  const float qx = std::clamp(px * cos_ + py * sin_ + 0.5f + g_.offset2.x, 0.0f, 1.0f);
  const float qy = std::clamp(-px * sin_ + py * cos_ + 0.5f + g_.offset2.y, 0.0f, 1.0f);
  return lerp(lerp(g_.color1, g_.color2, qx), lerp(g_.color3, g_.color4, qx), qy);
}

Pixel GradientSampler::apply(Pixel p, float s, float t) const {
  const ColorF c = at(s, t);
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  // Factors run to 256, not 255, so that 1 leaves a channel exact: (200 * 256 + 128) >> 8 = 200.
  auto f = [](float v) { return unit_scaled(v, 256); };
  const std::uint32_t fa = f(a);
  return pack((red(p) * f(c.r * a) + 128) >> 8, (green(p) * f(c.g * a) + 128) >> 8,
              (blue(p) * f(c.b * a) + 128) >> 8, (alpha(p) * fa + 128) >> 8);
}

bool GradientSampler::opaque() const {
  // Alphas of exactly 1 mix to exactly 1; larger ones could round below it.
  const bool two = g_.color1.a == 1 && g_.color2.a == 1;
  return g_.kind == GradientKind::two_colors ? two : two && g_.color3.a == 1 && g_.color4.a == 1;
}

void GradientSampler::apply_span(Pixel* pixels, int n, const float* s, const float* t) const {
  int i = 0;
#if defined(__x86_64__)
  if (g_.kind == GradientKind::two_colors) {
    const effect_variants::TwoColourGradient g{cos_, sin_, extent_, g_.offset, g_.color1, g_.color2};
    i = effect_variants::two_colour_gradient_sse2(g, pixels, n, s, t);
  }
#endif
  // Finishes what the four-wide loop left, 2 pixels of 10, or does the whole span for four
  // colours.
  for (; i < n; ++i) pixels[i] = apply(pixels[i], s[i], t[i]);
}

Pixel apply_tone(const ToneEffect& tone, Pixel p) {
  if (tone.kind == ToneKind::none) return p;
  const float f = std::clamp(tone.factor, 0.0f, 1.0f);
  // Written so that NaN, which std::clamp lets through, also leaves the pixel alone.
  if (!(f > 0)) return p;
  const int r = static_cast<int>(red(p)), g = static_cast<int>(green(p)), b = static_cast<int>(blue(p));
  const int a = static_cast<int>(alpha(p));
  int tr, tg, tb;
  switch (tone.kind) {
    case ToneKind::grayscale: {
      // The weights add up to 256, so the result cannot exceed alpha when no channel does.
      const int l = (r * 77 + g * 150 + b * 29 + 128) >> 8;
      tr = tg = tb = l;
      break;
    }
    case ToneKind::sepia:
      // These weights add up to 346, so bright pixels need the cap: opaque white gives 345, kept
      // at 255.
      tr = std::min(a, (r * 101 + g * 197 + b * 48 + 128) >> 8);
      tg = std::min(a, (r * 89 + g * 176 + b * 43 + 128) >> 8);
      tb = std::min(a, (r * 70 + g * 137 + b * 34 + 128) >> 8);
      break;
    case ToneKind::negative:
      // Inverts within alpha, as premultiplied colour requires; a channel above alpha would go
      // negative.
      tr = a - r;
      tg = a - g;
      tb = a - b;
      break;
    default: return p;
  }
  const int w = static_cast<int>(unit_scaled(f, 256));
  auto mix = [w](int x, int y) { return static_cast<std::uint32_t>(x + (((y - x) * w) >> 8)); };
  return pack(mix(r, tr), mix(g, tg), mix(b, tb), static_cast<std::uint32_t>(a));
}

}  // namespace kestrava::raster
