/*
 * Checks AnimationCurve::evaluate() against values worked out by hand, then checks that passing a
 * segment hint leaves the results unchanged. Both tests build their keys with key(), whose
 * defaults give a linear key with flat tangents.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/animation.h"

namespace kestrava::testing {
namespace {

// The interpolation of a key governs the segment to its right. That segment uses the left key's
// out-tangent and the right key's in-tangent.
AnimationKey key(float t, float v, KeyInterpolation i = KeyInterpolation::Linear, float in = 0, float out = 0) {
  AnimationKey k;
  k.time = t;
  k.value = v;
  k.interpolation = i;
  k.in_tangent = in;
  k.out_tangent = out;
  return k;
}

struct Case {
  const char* name;
  std::vector<AnimationKey> keys;
  float time;
  float expected;
};

TEST(Curve, EvaluatesEachInterpolation) {
  using I = KeyInterpolation;
  // With flat tangents the smooth value is 3s² - 2s³ of the way: at s = 0.25 that is 0.1875 -
  // 0.03125 = 0.15625. Where two keys share a time, the later one in the list wins at that time.
  const Case cases[] = {
      {"constant holds the left key", {key(0, 2, I::Constant), key(1, 8)}, 0.75f, 2},
      {"constant reaches the next key at its time", {key(0, 2, I::Constant), key(1, 8)}, 1.0f, 8},
      {"linear half way", {key(0, 2), key(1, 8)}, 0.5f, 5},
      {"linear quarter way on a later segment", {key(0, 0), key(1, 10), key(3, 30)}, 1.5f, 15},
      {"smooth with flat tangents eases (s = 0.25)", {key(0, 0, I::Smooth), key(1, 1)}, 0.25f, 0.15625f},
      {"smooth with flat tangents is half way at the middle", {key(0, 0, I::Smooth), key(2, 4)}, 1.0f, 2},
      // Tangents equal to the chord's slope make the Hermite a straight line.
      {"smooth with chord tangents is linear", {key(0, 0, I::Smooth, 0, 4), key(2, 8, I::Linear, 4, 0)}, 0.5f, 2},
      // h10 * dt * m0 at s = 0.5: 0.125 * 1 * 8 = 1.
      {"smooth out-tangent bends the curve", {key(0, 0, I::Smooth, 0, 8), key(1, 0)}, 0.5f, 1},
      {"smooth in-tangent bends the curve", {key(0, 0, I::Smooth), key(1, 0, I::Linear, 8, 0)}, 0.5f, -1},
      {"before the first key: its value", {key(1, 3), key(2, 5)}, 0.2f, 3},
      {"after the last key: its value", {key(1, 3), key(2, 5)}, 9.0f, 5},
      {"a single key is constant", {key(0.5f, 7)}, 0.1f, 7},
      {"two keys at one time jump", {key(0, 0), key(1, 1), key(1, 5), key(2, 6)}, 1.0f, 5},
      {"just before a jump", {key(0, 0), key(1, 1), key(1, 5), key(2, 6)}, 0.999f, 0.999f},
      {"no keys read 0", {}, 1.0f, 0},
  };
  for (const Case& c : cases) {
    AnimationCurve curve;
    curve.keys = c.keys;
    EXPECT_NEAR(curve.evaluate(c.time), c.expected, 1e-4) << c.name;
  }
}

// The segment hint only speeds look-ups: any order of times gives the same values as without it.
TEST(Curve, HintGivesTheSameValuesInAnyOrder) {
  AnimationCurve curve;
  // Twenty keys from 0 to 9.5, cycling through the three interpolations so that each kind of
  // segment is looked up.
  for (int i = 0; i < 20; ++i)
    curve.keys.push_back(key(static_cast<float>(i) * 0.5f, std::sin(static_cast<float>(i)),
                             i % 3 == 0 ? KeyInterpolation::Smooth : i % 3 == 1 ? KeyInterpolation::Linear
                                                                                 : KeyInterpolation::Constant,
                             0.3f, -0.2f));
  // Kept across both loops on purpose, so each look-up starts from whatever segment the previous
  // one left.
  std::size_t hint = 0;
  // Mixes short steps, jumps back, a repeated time, the last key at 9.5 and a time beyond it.
  const float times[] = {0, 0.1f, 0.6f, 0.7f, 3.3f, 3.4f, 1.0f, 9.4f, 9.5f, 12.0f, 0.2f, 5.0f, 5.0f, 4.99f};
  for (float t : times) EXPECT_FLOAT_EQ(curve.evaluate(t, &hint), curve.evaluate(t)) << t;
  // Starts again at 0 with the hint left from 4.99, then sweeps forward past the last key.
  for (float t = 0; t < 10; t += 0.01f) EXPECT_FLOAT_EQ(curve.evaluate(t, &hint), curve.evaluate(t)) << t;
}

}  // namespace
}  // namespace kestrava::testing
