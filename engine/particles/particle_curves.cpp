// Curves, gradients and constant-or-random values of the particle modules.
#include <algorithm>

#include "engine/curves/curve.h"
#include "platform/particles.h"

namespace kestrava {

float ParticleCurve::evaluate(float t) const {
  // Smooth where both keys of a segment have tangents, else straight; no keys: 1 (no change).
  return curves::evaluate(std::span<const CurveKey>(keys), t, 1.0f, [](const CurveKey& a, const CurveKey& b) {
    return a.has_tangents && b.has_tangents ? curves::Interpolation::hermite : curves::Interpolation::linear;
  });
}

// pick blends between the two bounds and does nothing in the single-valued modes. curve_multiplier
// scales the curve modes only: constants 2 and 6 with a pick of 0.25 give 3 whatever the
// multiplier.
float MinMaxCurve::evaluate(float t, float pick) const {
  switch (mode) {
    case CurveMode::constant: return constant_max;
    case CurveMode::two_constants: return lerp(constant_min, constant_max, pick);
    case CurveMode::curve: return curve_max.evaluate(t) * curve_multiplier;
    case CurveMode::two_curves:
      return lerp(curve_min.evaluate(t), curve_max.evaluate(t), pick) * curve_multiplier;
  }
  return constant_max;
}

Color ColorGradient::evaluate(float t) const {
  if (keys.empty()) return {};
  // Negated so that a NaN time takes the first colour and does not reach the search.
  if (!(t > keys.front().time)) return keys.front().color;
  if (t >= keys.back().time) return keys.back().color;
  // Needs keys sorted by time. The two returns above leave t between the first and last keys, so
  // hi is neither begin nor end and hi - 1 exists. Keys at 0.2 and 0.6 with t = 0.3 blend by 0.25.
  auto hi = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const GradientKey& k) { return v < k.time; });
  const GradientKey& b = *hi;
  const GradientKey& a = *(hi - 1);
  const float span = b.time - a.time;
  const float s = span > 0 ? (t - a.time) / span : 1;
  return {lerp(a.color.r, b.color.r, s), lerp(a.color.g, b.color.g, s), lerp(a.color.b, b.color.b, s),
          lerp(a.color.a, b.color.a, s)};
}

Color MinMaxColor::evaluate(float pick) const {
  // One pick drives all four channels, so the result lies on the straight line between the two
  // colours.
  if (!random_between_two) return color_max;
  return {lerp(color_min.r, color_max.r, pick), lerp(color_min.g, color_max.g, pick),
          lerp(color_min.b, color_max.b, pick), lerp(color_min.a, color_max.a, pick)};
}

}  // namespace kestrava
