#pragma once
// The arithmetic every synchronizer shares, as plain functions: the end tests of a beat routine,
// its interpolation toward the beat value, the ease-back toward the rest value between beats, and
// same-frame stepping. All in single precision, as themes were tuned against it.
#include <algorithm>

#include "common/vector_math.h"

namespace kestrava::beat {

// (1E-5) squared, as a float: two vectors or colours closer than this count as arrived.
inline constexpr float kNearEqualBound = 9.99999944E-11f;

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A single value arrives only when exactly equal.
inline bool arrived(float value, float target) { return value == target; }
// Vectors and colours arrive when the sum of squared differences is below the bound.
inline bool arrived(Vec2 v, Vec2 t) {
  const float dx = v.x - t.x, dy = v.y - t.y;
  return dx * dx + dy * dy < kNearEqualBound;
}
inline bool arrived(Vec3 v, Vec3 t) {
  const float dx = v.x - t.x, dy = v.y - t.y, dz = v.z - t.z;
  return dx * dx + dy * dy + dz * dz < kNearEqualBound;
}
inline bool arrived(Color v, Color t) {
  const float dr = v.r - t.r, dg = v.g - t.g, db = v.b - t.b, da = v.a - t.a;
  return dr * dr + dg * dg + db * db + da * da < kNearEqualBound;
}

// How far a beat routine is after `elapsed` seconds of a `timeToBeat` rise. A rise of 0 or less
// (or not a number) arrives at once: the plain ratio would be 0/0 and never end the routine.
inline float rise_fraction(float elapsed, float timeToBeat) {
  if (!(timeToBeat > 0)) return 1;
  return clamp01(elapsed / timeToBeat);
}

// start + (target − start) × fraction, per component.
inline float interpolate(float start, float target, float f) { return start + (target - start) * f; }
inline Vec2 interpolate(Vec2 s, Vec2 t, float f) { return {interpolate(s.x, t.x, f), interpolate(s.y, t.y, f)}; }
inline Vec3 interpolate(Vec3 s, Vec3 t, float f) {
  return {interpolate(s.x, t.x, f), interpolate(s.y, t.y, f), interpolate(s.z, t.z, f)};
}
inline Color interpolate(Color s, Color t, float f) {
  return {interpolate(s.r, t.r, f), interpolate(s.g, t.g, f), interpolate(s.b, t.b, f), interpolate(s.a, t.a, f)};
}

// The share of the remaining distance one frame of ease-back closes.
inline float ease_factor(float rate, float frame_time) { return clamp01(rate * frame_time); }

// p + (rest − p) × clamp(rate × frame time, 0, 1), one factor for every component.
template <class T>
T ease_back(T p, T rest, float rate, float frame_time) {
  return interpolate(p, rest, ease_factor(rate, frame_time));
}

// Same-frame stepping: the steps of a beat routine repeated inside one frame, the intermediate
// values never shown. `value` is the property's value now; returns what it holds at the end of the
// frame. With frame time 0 (a frozen preview) the loop would never end, so the property takes the
// target at once; a tiny frame time is bounded by `max_steps`, after which the rise ends.
template <class T>
T step_within_frame(T value, T target, float timeToBeat, float frame_time, int max_steps = 4096) {
  if (arrived(value, target)) return value;
  if (!(frame_time > 0)) return target;
  const T start = value;
  float elapsed = 0;
  for (int i = 0; i < max_steps; ++i) {
    if (arrived(value, target)) return value;
    value = interpolate(start, target, rise_fraction(elapsed, timeToBeat));
    elapsed += frame_time;
  }
  return arrived(value, target) ? value : interpolate(start, target, 1.0f);
}

}  // namespace kestrava::beat
