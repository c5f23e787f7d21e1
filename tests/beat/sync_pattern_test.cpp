// The synchronizers' shared arithmetic: end tests, the rise, the ease-back, same-frame stepping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "beat/sync_pattern.h"

namespace kestrava::beat {
namespace {

// Single floats have no tolerance: the very next float above 2 has not arrived. A rise must
// therefore end on the exact target value.
TEST(SyncPattern, SingleValuesArriveOnlyWhenExactlyEqual) {
  EXPECT_TRUE(arrived(2.0f, 2.0f));
  EXPECT_FALSE(arrived(std::nextafter(2.0f, 3.0f), 2.0f));
}

TEST(SyncPattern, VectorsAndColoursArriveBelowTheBound) {
  // The bound applies to the squared distance, so it stands for a distance of about 1e-5.
  EXPECT_EQ(kNearEqualBound, 9.99999944E-11f);
  // 9e-6 apart in one component: 8.1e-11 squared, below; 1.1e-5: 1.21e-10, above.
  EXPECT_TRUE(arrived(Vec3{1, 1, 1}, Vec3{1 + 9e-6f, 1, 1}));
  EXPECT_FALSE(arrived(Vec3{1, 1, 1}, Vec3{1 + 1.1e-5f, 1, 1}));
  EXPECT_TRUE(arrived(Vec2{0, 0}, Vec2{6e-6f, 6e-6f}));   // 7.2e-11
  // Each component alone adds 6.4e-11, which is below the bound; the sum over both is what fails.
  EXPECT_FALSE(arrived(Vec2{0, 0}, Vec2{8e-6f, 8e-6f}));  // 1.28e-10
  EXPECT_TRUE(arrived(Color{0, 0, 0, 0}, Color{4e-6f, 4e-6f, 4e-6f, 4e-6f}));  // 6.4e-11
  EXPECT_FALSE(arrived(Color{0, 0, 0, 0}, Color{6e-6f, 6e-6f, 6e-6f, 6e-6f}));  // 1.44e-10
}

TEST(SyncPattern, TheRiseIsClampedAndEndsAtOnceWithoutATimeToBeat) {
  struct Case {
    float elapsed, timeToBeat, want;
  };
  // 0.05 / 0.025 is 2 and is clamped to 1. The last row matters because a plain test for values of
  // 0 or less is false for NaN, and the division would then pass NaN on as the fraction.
  const Case cases[] = {
      {0, 0.025f, 0},     {0.0125f, 0.025f, 0.5f}, {0.05f, 0.025f, 1},
      {0, 0, 1},          {0, -1, 1},              {0, std::numeric_limits<float>::quiet_NaN(), 1},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(rise_fraction(c.elapsed, c.timeToBeat), c.want) << c.elapsed << " of " << c.timeToBeat;
  // At 60 frames per second with the default 0.025 s: two thirds, then the whole way.
  const float f = 1.0f / 60;
  EXPECT_FLOAT_EQ(interpolate(0.0f, 2.0f, rise_fraction(f, 0.025f)), 1.3333334f);
  // Two frames are 0.0333 s, past the 0.025 s, so the clamp must give the target exactly, as
  // arrival of a single value requires.
  EXPECT_EQ(interpolate(0.0f, 2.0f, rise_fraction(f + f, 0.025f)), 2.0f);
}

TEST(SyncPattern, EaseBackClosesTheRateTimesFrameTimeOfTheDistance) {
  EXPECT_FLOAT_EQ(ease_back(1.0f, 0.0f, 7, 1.0f / 60), 1 - 7.0f / 60);
  // The factor is 7 * 0.5 = 3.5; unclamped it would overshoot the target to -2.5.
  EXPECT_EQ(ease_back(1.0f, 0.0f, 7, 0.5f), 0.0f) << "a factor of 1 or more goes all the way";
  EXPECT_EQ(ease_back(1.0f, 0.0f, 7, 0), 1.0f) << "frame time 0 makes no progress";
  // Here the factor is 5 * 0.1 = 0.5, so each component is halved.
  const Vec3 v = ease_back(Vec3{2, 4, 6}, Vec3{0, 0, 0}, 5, 0.1f);
  EXPECT_FLOAT_EQ(v.x, 1);
  EXPECT_FLOAT_EQ(v.y, 2);
  EXPECT_FLOAT_EQ(v.z, 3);
}

TEST(SyncPattern, SameFrameSteppingEndsWithinTheFrame) {
  const Color start{0, 0, 0, 0}, beat{1, 0.5f, 0.25f, 1};
  struct Case {
    const char* what;
    float frame_time;
  };
  // The colour must arrive even when frame time brings no progress. Adding 1e-9 s at a time would
  // take about 25 million steps to cover 0.025 s.
  const Case cases[] = {{"60 fps", 1.0f / 60}, {"frozen preview: frame time 0", 0}, {"a tiny frame time", 1e-9f}};
  for (const Case& c : cases) EXPECT_TRUE(arrived(step_within_frame(start, beat, 0.025f, c.frame_time), beat)) << c.what;
  EXPECT_EQ(step_within_frame(beat, beat, 0.025f, 0), beat) << "already there: unchanged";
}

}  // namespace
}  // namespace kestrava::beat
