// The plain clip and controller data: curve evaluation and look-ups.
#include <charconv>
#include <unordered_set>

#include "platform/animation.h"

namespace kestrava {

namespace {

float segment_value(const AnimationKey& a, const AnimationKey& b, float time) {
  switch (a.interpolation) {
    case KeyInterpolation::Constant:
      return a.value;
    case KeyInterpolation::Linear: {
      float s = (time - a.time) / (b.time - a.time);
      return a.value + (b.value - a.value) * s;
    }
    case KeyInterpolation::Smooth: {
      float dt = b.time - a.time;
      float s = (time - a.time) / dt;
      float s2 = s * s, s3 = s2 * s;
      float h00 = 2 * s3 - 3 * s2 + 1;
      float h10 = s3 - 2 * s2 + s;
      float h01 = -2 * s3 + 3 * s2;
      float h11 = s3 - s2;
      return h00 * a.value + h10 * dt * a.out_tangent + h01 * b.value + h11 * dt * b.in_tangent;
    }
  }
  return a.value;
}

}  // namespace

float AnimationCurve::evaluate(float time, std::size_t* hint) const {
  const std::size_t n = keys.size();
  if (n == 0) return 0;
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Segment i spans keys[i] .. keys[i + 1]; playback mostly stays in the hinted one or the next.
  std::size_t i = hint && *hint + 1 < n ? *hint : 0;
  if (!(keys[i].time <= time && time < keys[i + 1].time)) {
    if (i + 2 < n && keys[i + 1].time <= time && time < keys[i + 2].time) {
      ++i;
    } else {
      std::size_t lo = 0, hi = n - 1;  // keys[lo].time <= time < keys[hi].time
      while (hi - lo > 1) {
        std::size_t mid = (lo + hi) / 2;
        (keys[mid].time <= time ? lo : hi) = mid;
      }
      i = lo;
    }
  }
  if (hint) *hint = i;
  return segment_value(keys[i], keys[i + 1], time);
}

std::string AnimationEvent::argument_text() const {
  if (const auto* s = std::get_if<std::string>(&argument)) return *s;
  char buf[32];
  if (const auto* i = std::get_if<std::int32_t>(&argument)) {
    auto r = std::to_chars(buf, buf + sizeof buf, *i);
    return std::string(buf, r.ptr);
  }
  if (const auto* f = std::get_if<float>(&argument)) {
    auto r = std::to_chars(buf, buf + sizeof buf, *f);
    return std::string(buf, r.ptr);
  }
  return {};
}

std::vector<AssetRef<AnimationClip>> AnimatorController::clips() const {
  std::vector<AssetRef<AnimationClip>> out;
  std::unordered_set<const AnimationClip*> seen;
  for (const AnimatorState& s : states)
    if (s.clip && seen.insert(s.clip.get()).second) out.push_back(s.clip);
  return out;
}

int AnimatorController::find_state(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::find_parameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace kestrava
