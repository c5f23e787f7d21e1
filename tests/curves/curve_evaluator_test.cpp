// One table of curve cases, each evaluated by the shared evaluator and by both of its users
// (animation curves, with and without their segment hint, and particle curves), which must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/curves/curve.h"
#include "platform/animation.h"
#include "platform/particles.h"

namespace kestrava::testing {
namespace {

using curves::Interpolation;

// Runs one table of key lists through curves::evaluate, then rebuilds each case as an
// AnimationCurve and, where the kind allows it, a ParticleCurve, and demands exactly the same
// float from them. The table's expected numbers are compared only with the shared evaluator,
// within 1e-5; the exact comparisons then carry them over to its users. Separate tests cover what
// differs between the users: the value of a curve without keys, and the per-key tangent flag of
// particle curves. The last test compares evaluation with and without a segment hint over times in
// mixed order.
struct Key {
  float time, value, in_tangent = 0, out_tangent = 0;
};

struct Case {
  const char* name;
  std::vector<Key> keys;
  Interpolation kind;  // of every segment
  float time;
  float expected;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The callback ignores both keys it is handed, so one kind holds for the whole curve; when_empty
// is what a case without keys has to return.
float shared(const Case& c, float when_empty = 0) {
  return curves::evaluate(std::span<const Key>(c.keys), c.time, when_empty,
                          [&](const Key&, const Key&) { return c.kind; });
}

AnimationCurve animation_curve(const Case& c) {
  AnimationCurve curve;
  for (const Key& k : c.keys) {
    AnimationKey a;
    a.time = k.time;
    a.value = k.value;
    a.in_tangent = k.in_tangent;
    a.out_tangent = k.out_tangent;
    // The last arm takes whatever is neither constant nor linear, so a further Interpolation value
    // would silently become Smooth here.
    a.interpolation = c.kind == Interpolation::constant ? KeyInterpolation::Constant
                      : c.kind == Interpolation::linear ? KeyInterpolation::Linear
                                                        : KeyInterpolation::Smooth;
    curve.keys.push_back(a);
  }
  return curve;
}

// Particle curves have no constant segments: straight, or smooth where both keys have tangents.
std::optional<ParticleCurve> particle_curve(const Case& c) {
  if (c.kind == Interpolation::constant) return std::nullopt;
  ParticleCurve curve;
  // All keys get the same flag, so both ends of a segment agree: set for hermite cases, clear for
  // linear ones.
  for (const Key& k : c.keys)
    curve.keys.push_back({k.time, k.value, k.in_tangent, k.out_tangent, c.kind == Interpolation::hermite});
  return curve;
}

TEST(CurveEvaluator, EveryCaseGivesOneAnswerForEveryUser) {
  using I = Interpolation;
  // The Hermite rows by hand, with s the fraction of the segment: flat tangents at s = 0.25 give
  // 3s² - 2s³ = 0.1875 - 0.03125 = 0.15625. An out-tangent of 8 adds (s³ - 2s² + s) * 8 = 0.125 *
  // 8 = 1 at s = 0.5, and an in-tangent of 8 adds -1. Tangents are per unit of time, so a segment
  // of length 2 doubles them: 0.125 * 2 * 1 = 0.25.
  const Case cases[] = {
      {"one key before it", {{0.5f, 7}}, I::linear, 0.1f, 7},
      {"one key at it", {{0.5f, 7}}, I::hermite, 0.5f, 7},
      {"one key after it", {{0.5f, 7}}, I::constant, 3, 7},
      {"one key at a NaN time", {{0.5f, 7}}, I::linear, kNaN, 7},
      {"NaN time: the first key", {{0, 2}, {1, 8}}, I::linear, kNaN, 2},
      {"NaN time, smooth: the first key", {{0, 2}, {1, 8}}, I::hermite, kNaN, 2},
      {"infinite time: the last key", {{0, 2}, {1, 8}}, I::linear, kInf, 8},
      {"minus infinite time: the first key", {{0, 2}, {1, 8}}, I::hermite, -kInf, 2},
      {"before the first key", {{1, 3}, {2, 5}}, I::linear, 0.2f, 3},
      {"at the first key", {{1, 3}, {2, 5}}, I::linear, 1, 3},
      {"at the last key", {{1, 3}, {2, 5}}, I::hermite, 2, 5},
      {"after the last key", {{1, 3}, {2, 5}}, I::constant, 9, 5},
      {"constant holds the left key", {{0, 2}, {1, 8}}, I::constant, 0.75f, 2},
      {"constant reaches the next key at its time", {{0, 2}, {1, 8}, {2, 4}}, I::constant, 1, 8},
      {"linear half way", {{0, 2}, {1, 8}}, I::linear, 0.5f, 5},
      {"linear on a later segment", {{0, 0}, {1, 10}, {3, 30}}, I::linear, 1.5f, 15},
      {"smooth, flat tangents, a quarter of the way", {{0, 0}, {1, 1}}, I::hermite, 0.25f, 0.15625f},
      {"smooth, flat tangents, half way", {{0, 0}, {2, 4}}, I::hermite, 1, 2},
      {"smooth with the chord's slope is a line", {{0, 0, 0, 4}, {2, 8, 4, 0}}, I::hermite, 0.5f, 2},
      {"smooth out-tangent (per unit of time)", {{0, 0, 0, 8}, {1, 0}}, I::hermite, 0.5f, 1},
      {"smooth in-tangent", {{0, 0}, {1, 0, 8, 0}}, I::hermite, 0.5f, -1},
      {"smooth over a longer segment", {{0, 0, 0, 1}, {2, 0}}, I::hermite, 1, 0.25f},
      {"zero span: at the jump the later key", {{0, 0}, {1, 1}, {1, 5}, {2, 6}}, I::linear, 1, 5},
      {"zero span: just before the jump", {{0, 0}, {1, 1}, {1, 5}, {2, 6}}, I::linear, 0.999f, 0.999f},
      {"zero span: just after the jump", {{0, 0}, {1, 1}, {1, 5}, {2, 6}}, I::linear, 1.5f, 5.5f},
      {"zero span, smooth: at the jump the later key", {{0, 0}, {1, 1}, {1, 5}, {2, 6}}, I::hermite, 1, 5},
      {"zero span at the first key: the later key there", {{0, 5}, {0, 10}, {1, 20}}, I::linear, 0, 10},
      {"zero span at the first key: before it the first", {{0, 5}, {0, 10}, {1, 20}}, I::linear, -1, 5},
      {"zero span at the last key: the later key", {{0, 0}, {1, 5}, {1, 10}}, I::linear, 1, 10},
      {"three keys at one time: the last of them", {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 4}}, I::constant, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(shared(c), c.expected, 1e-5);
    const AnimationCurve a = animation_curve(c);
    // Exact equality on purpose: both sides have to do the same arithmetic. NaN never equals
    // itself, so a NaN result fails here too.
    EXPECT_EQ(a.evaluate(c.time), shared(c));
    // One past the last index, so the evaluator has to check the hint before it reads a key with
    // it.
    std::size_t hint = c.keys.size();  // a stale hint changes nothing
    EXPECT_EQ(a.evaluate(c.time, &hint), shared(c));
    // Constant cases give no particle curve and end here.
    if (const auto p = particle_curve(c)) {
      EXPECT_EQ(p->evaluate(c.time), shared(c));
    }
  }
}

TEST(CurveEvaluator, EmptyCurvesReadTheirUsersValue) {
  const Case empty{"empty", {}, Interpolation::linear, 0.5f, 0};
  // The no-keys answer must not depend on the time, whatever it is.
  for (float t : {0.5f, kNaN, kInf}) {
    EXPECT_EQ(curves::evaluate(std::span<const Key>(), t, 3.0f, [](const Key&, const Key&) { return Interpolation::linear; }), 3);
    EXPECT_EQ(AnimationCurve{}.evaluate(t), 0) << "animation curves without keys read 0";
    EXPECT_EQ(ParticleCurve{}.evaluate(t), 1) << "particle curves without keys read 1 (scale nothing)";
  }
  // A fallback of 2 shows that the value comes from the caller.
  EXPECT_EQ(shared(empty, 2), 2);
}

TEST(CurveEvaluator, ParticleSegmentsAreSmoothOnlyWhenBothKeysHaveTangents) {
  // The first segment's end has no tangents: straight. The second's both have: Hermite.
  const ParticleCurve curve{{{0, 0, 0, 8, true}, {1, 1, 0, 0, false}, {2, 0, 0, 0, true}, {3, 1, 0, 0, true}}};
  // Were the first segment smooth, the out-tangent of 8 would add 0.125 * 8 = 1 and give 1.5.
  EXPECT_FLOAT_EQ(curve.evaluate(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(curve.evaluate(1.5f), 0.5f);
  // A quarter into the segment from time 2 to 3, the only one with both flags set: a straight line
  // would give 0.25.
  EXPECT_FLOAT_EQ(curve.evaluate(2.25f), 0.15625f);
}

// Playback's segment hint only speeds up the search: times in any order, forwards, backwards and
// jumping, give the values found without it.
TEST(CurveEvaluator, TheHintNeverChangesTheValue) {
  std::vector<Key> keys;
  // Integer division gives each time twice: 30 keys at 15 times from 0 to 7, so every other
  // segment has no length. The sine changes sign along the way, which makes the callback below mix
  // smooth and straight segments.
  for (int i = 0; i < 30; ++i) keys.push_back({static_cast<float>(i / 2) * 0.5f, std::sin(static_cast<float>(i)), 0.3f, -0.2f});
  const auto kind = [](const Key& a, const Key&) { return a.value > 0 ? Interpolation::hermite : Interpolation::linear; };
  // One hint lives through both loops, so whatever a call leaves in it is the starting point of
  // the next.
  std::size_t hint = 0;
  for (float t : {0.0f, 0.1f, 0.6f, 0.5f, 3.3f, 3.4f, 1.0f, 9.4f, 9.5f, 12.0f, 0.2f, 5.0f, 5.0f, 4.99f, -1.0f, kNaN, 7.0f})
    EXPECT_EQ(curves::evaluate(std::span<const Key>(keys), t, 0, kind, &hint),
              curves::evaluate(std::span<const Key>(keys), t, 0, kind)) << t;
  // Walks back from past the last key to before the first, crossing each pair of equal times from
  // the right.
  for (float t = 8; t > -1; t -= 0.01f)
    EXPECT_EQ(curves::evaluate(std::span<const Key>(keys), t, 0, kind, &hint),
              curves::evaluate(std::span<const Key>(keys), t, 0, kind)) << t;
}

}  // namespace
}  // namespace kestrava::testing
