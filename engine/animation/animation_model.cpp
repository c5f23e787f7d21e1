// The plain clip and controller data: curve evaluation and look-ups.
#include <charconv>
#include <unordered_set>

#include "engine/curves/curve.h"
#include "platform/animation.h"

namespace kestrava {

namespace {

// A segment moves as its first key says.
curves::Interpolation interpolation_of(const AnimationKey& a, const AnimationKey&) {
  switch (a.interpolation) {
    case KeyInterpolation::Constant: return curves::Interpolation::constant;
    case KeyInterpolation::Linear: return curves::Interpolation::linear;
    case KeyInterpolation::Smooth: return curves::Interpolation::hermite;
  }
  // A value that matches none of the cases moves linearly.
  return curves::Interpolation::linear;
}

}  // namespace

float AnimationCurve::evaluate(float time, std::size_t* hint) const {
  // No keys: 0.
  return curves::evaluate(std::span<const AnimationKey>(keys), time, 0.0f, interpolation_of, hint);
}

// Empty text can mean no argument or an empty string, so fire_event asks has_argument() before
// passing the text on.
std::string AnimationEvent::argument_text() const {
  if (const auto* s = std::get_if<std::string>(&argument)) return *s;
  // Room for either number: an int32 takes at most 11 characters, a shortest-form float about 15.
  // to_chars adds no terminator, so r.ptr marks the end.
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

// Distinct by pointer, in order of first use: states with clips A, B, A give A, B.
std::vector<AssetRef<AnimationClip>> AnimatorController::clips() const {
  std::vector<AssetRef<AnimationClip>> out;
  std::unordered_set<const AnimationClip*> seen;
  for (const AnimatorState& s : states)
    if (s.clip && seen.insert(s.clip.get()).second) out.push_back(s.clip);
  return out;
}

// With duplicate names the first wins. The index is zero-based, while Animator::play(int) takes it
// plus one.
int AnimatorController::find_state(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

// The index also fits the playback's parameters, which ensure_built fills in this order.
int AnimatorController::find_parameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace kestrava
