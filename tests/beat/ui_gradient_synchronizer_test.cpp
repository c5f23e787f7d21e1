// The UI gradient synchronizer: the spin by speed with its wrap past 180, the angle turned on
// beats, the offsets, and switches that keep beats away from what they do not name.
#include <gtest/gtest.h>

#include "beat/synchronize_ui_gradient.h"
#include "tests/beat/beat_frames.h"

namespace kestrava::testing {
namespace {

class GradientSync : public BeatFrames {
 protected:
  // The base set-up runs first because the objects are created after it. The gradient is added
  // before the synchronizer that drives it.
  void SetUp() override {
    BeatFrames::SetUp();
    SceneObject& o = scenes::create_object("Glow", nullptr, true);
    o.add_component<Image>();
    gradient = o.add_component<UIGradient>();
    sync = o.add_component<SynchronizeUIGradient>();
  }
  // The scene object owns both components; these pointers are set again for each test.
  UIGradient* gradient = nullptr;
  SynchronizeUIGradient* sync = nullptr;
};

TEST_F(GradientSync, SpinBySpeedWrapsPast180OnlyUpwards) {
  struct Case {
    float speed, from;
    float then[3];
  };
  // At 60 frames a second a speed of 90 turns 1.5 degrees a frame.
  const Case cases[] = {
      {90, 179.5f, {181, -178.5f, -177}},
      {-90, -179.5f, {-181, -182.5f, -184}},  // a negative speed is never wrapped
      {90, 178, {179.5f, 181, -178.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    sync->IsSynchronizeRotation = true;
    sync->rotatinType = RotationType::BySpeed;
    sync->gradiantRotateMin = c.speed;
    // The factor is 60 * (1/60) = 1, so even the change from 90 to -90 between cases takes one
    // frame.
    sync->TotalTimeT = 60;  // the speed reaches its rest value in one frame
    frame(0);
    ASSERT_EQ(sync->spin_speed(), c.speed);
    // The angle is set after that settling frame, which has already turned the gradient.
    gradient->rotation = c.from;
    for (float expected : c.then) {
      frame(0);
      // The check comes before the turn, so 181 is shown for one frame. The next frame restarts
      // from -180 and adds 1.5, giving -178.5; the degree past 180 is dropped, where subtracting
      // 360 would give -177.5.
      EXPECT_FLOAT_EQ(gradient->rotation, expected);
    }
  }
}

TEST_F(GradientSync, BeatsRaiseTheSpinSpeedOrTurnTheAngle) {
  const float two_thirds = beat::rise_fraction(static_cast<float>(kSixtieth), 0.025f);
  // The rotation type is left at its default, which spins by speed.
  sync->IsSynchronizeRotation = true;
  sync->gradiantRotateMax = 60;
  frame(0);
  frame(12);
  frame(12);
  EXPECT_FLOAT_EQ(sync->spin_speed(), 60 * two_thirds);
  frame(12);
  EXPECT_EQ(sync->spin_speed(), 60.0f);
  // This frame turns the angle by 60 / 60 = 1 degree and also ends the routine, after the update,
  // so the speed is not yet eased.
  const float before = gradient->rotation;
  frame(12);
  EXPECT_FLOAT_EQ(gradient->rotation, before + 1) << "spun a frame at 60 degrees a second";
  EXPECT_FALSE(sync->is_beat());

  // With this type the beat drives the angle itself: 45 * 2/3 = 30 degrees in the second frame,
  // then 45. The angle is set to 0 first because the spin above has moved it.
  sync->rotatinType = RotationType::Inherent;
  sync->gradiantRotateMax = 45;
  sync->gradiantRotateMin = 0;
  gradient->rotation = 0;
  frame(0);  // the fall: a beat
  frame(0);
  EXPECT_FLOAT_EQ(gradient->rotation, 45 * two_thirds);
  frame(0);
  EXPECT_EQ(gradient->rotation, 45.0f);
  frame(0);
  frame(0);
  // The frame before ended the routine, so this is the first ease-back: 45 - 45 * 7/60 = 39.75.
  EXPECT_FLOAT_EQ(gradient->rotation, beat::ease_back(45.0f, 0.0f, 7, static_cast<float>(kSixtieth)));
}

TEST_F(GradientSync, BothOffsetsMoveTogetherAndEaseBack) {
  sync->IsSynchronizeOffset = true;
  sync->IsSynchronizeVerticleHorizontalOffset = true;
  sync->maxGradiant = 0.6f;
  sync->minGradiant = 0.0f;
  sync->maxVhOffset = {0.3f, -0.3f};
  sync->minVgOffset = {0, 0};
  frame(0);
  // Three loud frames are the beat, the two thirds and the full value.
  for (int i = 0; i < 3; ++i) frame(12);
  EXPECT_EQ(gradient->offset, 0.6f);
  // A pair arrives by squared distance, so it is compared with that same test and not for exact
  // equality as the single offset is.
  EXPECT_TRUE(beat::arrived(gradient->offset2, Vec2{0.3f, -0.3f}));
  frame(12);
  EXPECT_FALSE(sync->is_beat());
  frame(12);
  const float f = beat::ease_factor(7, static_cast<float>(kSixtieth));
  // Both offsets ease by the same 7/60: 0.6 becomes 0.53, and the pair becomes 0.265 and -0.265,
  // the negative one rising toward 0.
  EXPECT_FLOAT_EQ(gradient->offset, 0.6f - 0.6f * f);
  EXPECT_FLOAT_EQ(gradient->offset2.x, 0.3f - 0.3f * f);
  EXPECT_FLOAT_EQ(gradient->offset2.y, -0.3f + 0.3f * f);
  EXPECT_EQ(gradient->rotation, 0.0f) << "the rotation is not switched on";
}

TEST_F(GradientSync, RotationOffLeavesTheAngleAloneWhateverTheType) {
  for (RotationType type : {RotationType::BySpeed, RotationType::Inherent, static_cast<RotationType>(5)}) {
    sync->IsSynchronizeRotation = false;
    sync->rotatinType = type;
    sync->gradiantRotateMax = 90;
    sync->gradiantRotateMin = 30;
    gradient->rotation = 10;
    // The pattern 0, 12, 12 gives both rises and falls, with a frame in between where the level
    // holds.
    for (int i = 0; i < 8; ++i) frame(i % 3 ? 12.0f : 0.0f);
    EXPECT_EQ(gradient->rotation, 10.0f) << static_cast<int>(type);
    // The rest speed is 30, so a speed still at 0 shows that the switch stops the ease-back as
    // well as the beats.
    EXPECT_EQ(sync->spin_speed(), 0.0f);
  }
}

TEST_F(GradientSync, ARotationTypeThatNamesNoMemberDrivesNothing) {
  sync->IsSynchronizeRotation = true;
  sync->rotatinType = static_cast<RotationType>(7);
  sync->gradiantRotateMax = 90;
  sync->gradiantRotateMin = 30;
  gradient->rotation = 10;
  frame(0);
  frame(12);
  // This is the beat frame itself. A type that drives something would still be rising here, as its
  // first step keeps the start value.
  EXPECT_FALSE(sync->is_beat()) << "the routine ends at once";
  for (int i = 0; i < 5; ++i) frame(i % 2 ? 12.0f : 0.0f);
  EXPECT_EQ(gradient->rotation, 10.0f);
  // The ease-back also does nothing for such a type, or the speed would have moved toward 30.
  EXPECT_EQ(sync->spin_speed(), 0.0f);
}

}  // namespace
}  // namespace kestrava::testing
