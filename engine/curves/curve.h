#pragma once
// Keyed curves, evaluated one way for animation clips and particle curves (keys in time order,
// with `time`, `value`, `in_tangent` and `out_tangent`):
// - before the first key, and for a NaN time, the first key's value; from the last key's time on,
//   the last key's value;
// - otherwise the segment from the last key at or before the time to the next one, interpolated as
//   the caller says; so two keys at one time make a jump, and at that time the later key holds;
// - an empty curve reads the caller's value (animation curves 0, particle curves 1).
#include <algorithm>
#include <cstddef>
#include <span>

namespace kestrava::curves {

enum class Interpolation {
  constant,  // a's value up to b's time
  linear,    // straight from a to b
  hermite,   // cubic Hermite with a's out-tangent and b's in-tangent (value per unit of time)
};

// The value at t of the segment from key a to key b (a_time <= t < b_time).
float segment_value(Interpolation kind, float a_time, float a_value, float a_out_tangent, float b_time, float b_value,
                    float b_in_tangent, float t);

// The index of the last key at or before t, for keys[0].time <= t < keys.back().time. `hint` (optional)
// is tried first, then the segment after it, and then holds the answer.
template <class Key>
std::size_t segment_at(std::span<const Key> keys, float t, std::size_t* hint) {
  const std::size_t n = keys.size();
  if (hint && *hint + 1 < n) {
    const std::size_t h = *hint;
    if (keys[h].time <= t && t < keys[h + 1].time) return h;
    if (h + 2 < n && keys[h + 1].time <= t && t < keys[h + 2].time) return *hint = h + 1;
  }
  const auto after = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
  const auto i = static_cast<std::size_t>(after - keys.begin()) - 1;
  if (hint) *hint = i;
  return i;
}

// The curve's value at t; kind_of(a, b) says how the segment from key a to key b interpolates.
template <class Key, class KindOf>
float evaluate(std::span<const Key> keys, float t, float when_empty, KindOf kind_of, std::size_t* hint = nullptr) {
  if (keys.empty()) return when_empty;
  if (!(t >= keys.front().time)) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  const std::size_t i = segment_at(keys, t, hint);
  const Key& a = keys[i];
  const Key& b = keys[i + 1];
  return segment_value(kind_of(a, b), a.time, a.value, a.out_tangent, b.time, b.value, b.in_tangent, t);
}

}  // namespace kestrava::curves
