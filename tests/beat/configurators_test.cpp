// The add-in configurators: each adds one synchronizer at start and copies its row of fields;
// everything else keeps the synchronizer's defaults.
#include <gtest/gtest.h>

#include "beat/add_in_synchronize_position.h"
#include "beat/add_in_synchronize_rotation.h"
#include "beat/add_in_synchronize_scale.h"
#include "beat/add_in_synchronize_vibration.h"
#include "beat/audio_spectrum.h"
#include "engine/scene/world.h"
#include "tests/support/core_engine.h"

namespace kestrava {
namespace {

// Longer than the default timeStep of 0.005 s, so a single frame is enough for the beat clock to
// allow another beat.
constexpr double k60 = 1.0 / 60;

// spectrumValue is shared by the whole class, so it is cleared before and after each test to keep
// one test's level out of the next.
class ConfiguratorTest : public ::testing::Test {
 protected:
  void SetUp() override { AudioSpectrum::spectrumValue = 0; }
  void TearDown() override { AudioSpectrum::spectrumValue = 0; }
  // The level is written before the frame runs, so synchronizers see it in that same frame, in
  // place of a sampler.
  static void frame(float level) {
    AudioSpectrum::spectrumValue = level;
    engine::run_frame(k60);
  }
  // A template, so each concrete synchronizer type can be passed as it is. Exact equality holds
  // because these defaults are not written to.
  template <class S>
  static void expect_default_timing(const S& s, const char* what) {
    EXPECT_EQ(s.timeStep, 0.005f) << what;
    EXPECT_EQ(s.timeToBeat, 0.025f) << what;
    EXPECT_EQ(s.TotalTimeT, 7.0f) << what;
  }
  testing::TestEngine engine_{testing::core_engine_options()};
};

// Beat and rest values differ within each configurator, so swapping max and min in a copy would
// fail. Four configurators share one object and must not disturb each other.
TEST_F(ConfiguratorTest, EachAddsOneSynchronizerWithItsFieldsCopied) {
  SceneObject& o = scenes::create_object("Theme");
  auto* pos = o.add_component<AddInSynchronizePosition>();
  pos->Beats = 4;
  pos->beatPos = 2;
  pos->restPos = -1;
  pos->_IsAffectedToUserSetting = true;
  auto* rot = o.add_component<AddInSynchronizeRotation>();
  rot->Beats = 5;
  rot->beatSpeed = 300;
  rot->restSpeed = 20;
  rot->ClockWise = true;
  rot->speed = 77;
  auto* scale = o.add_component<AddInSynchronizeScale>();
  scale->Beats = 6;
  scale->beatScale = {2, 3, 4};
  scale->restScale = {0.5f, 0.5f, 0.5f};
  scale->_ScaleOnAxis = Axis::z;
  auto* vib = o.add_component<AddInSynchronizeVibration>();
  vib->Beat = 3;
  vib->beatVibration = 7;
  vib->restVibration = 1;
  // The synchronizers are created during this frame, when the configurators start, so added() is
  // read after it.
  frame(0);

  SynchronizePosition* p = pos->added();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bias, 4.0f);
  EXPECT_EQ(p->max, 2.0f);
  EXPECT_EQ(p->min, -1.0f);
  EXPECT_TRUE(p->_IsAffectedToUserSetting);
  expect_default_timing(*p, "position");

  SynchronizeRotation* r = rot->added();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->bias, 5.0f);
  EXPECT_EQ(r->max, 300.0f);
  EXPECT_EQ(r->min, 20.0f);
  // ClockWise arrives under the name isInvertRotate.
  EXPECT_TRUE(r->isInvertRotate);
  EXPECT_FALSE(r->_IsAffectedToUserSetting);
  expect_default_timing(*r, "rotation");

  SynchronizeScale* s = scale->added();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bias, 6.0f);
  EXPECT_EQ(s->max, (Vec3{2, 3, 4}));
  EXPECT_EQ(s->min, (Vec3{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(s->axiss, Axis::z);
  expect_default_timing(*s, "scale");

  SynchronizeVibration* v = vib->added();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->bias, 10.0f) << "Beat is not handed over";
  EXPECT_EQ(v->max, 7.0f);
  EXPECT_EQ(v->min, 1.0f);
  expect_default_timing(*v, "vibration");

  EXPECT_EQ(o.get_components<SynchronizePosition>().size(), 1u);
  for (int i = 0; i < 5; ++i) frame(0);
  EXPECT_EQ(o.get_components<SynchronizePosition>().size(), 1u) << "a configurator acts once";
  pos->beatPos = 9;
  frame(0);
  EXPECT_EQ(p->max, 2.0f) << "later changes do not reach the synchronizer";
}

// Beats left at 0 replaces the synchronizer's own bias of 10. Against a threshold of 0, going from
// 0 to 0.01 is a crossing, going back to 0 is another, and staying at 0 is none.
TEST_F(ConfiguratorTest, BeatsLeftAtZeroBeatsOnTheFirstSoundAndOnSilence) {
  SceneObject& o = scenes::create_object("Theme");
  auto* pos = o.add_component<AddInSynchronizePosition>();
  pos->beatPos = 2;
  frame(0);
  // The first frame adds the synchronizer; this one is its own first frame, which does not beat.
  frame(0);
  SynchronizePosition* p = pos->added();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bias, 0.0f);
  frame(0.01f);
  EXPECT_TRUE(p->is_beat()) << "the first sound after silence";
  // With the beat frame these make four, enough for the rise to arrive and the routine to end. The
  // ease-back has not begun yet, so y can be compared exactly.
  for (int i = 0; i < 3; ++i) frame(0.01f);
  EXPECT_FALSE(p->is_beat());
  EXPECT_EQ(o.transform().local_position().y, 2.0f);
  frame(0.01f);
  EXPECT_LT(o.transform().local_position().y, 2.0f) << "easing back toward restPos";
  frame(0);
  EXPECT_TRUE(p->is_beat()) << "the return to silence";
}

TEST_F(ConfiguratorTest, VibrationKeepsBiasTen) {
  SceneObject& o = scenes::create_object("Theme");
  auto* vib = o.add_component<AddInSynchronizeVibration>();
  vib->Beat = 3;
  frame(0);
  frame(0);
  SynchronizeVibration* v = vib->added();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->bias, 10.0f);
  // Had Beat been copied, a rise from 0 to 5 would cross 3 and beat here.
  frame(5);
  EXPECT_FALSE(v->is_beat()) << "5 crosses Beat 3 but not the bias of 10";
  frame(12);
  EXPECT_TRUE(v->is_beat());
}

TEST_F(ConfiguratorTest, ScaleWithDefaultsPulsesFromOneToOnePointZeroOne) {
  SceneObject& o = scenes::create_object("Photo");
  auto* scale = o.add_component<AddInSynchronizeScale>();
  scale->Beats = 10;
  frame(0);
  frame(0);
  // After the beat frame, two 1/60 s steps exceed the 0.025 s rise, so the scale is exactly at its
  // target on the third.
  for (int i = 0; i < 3; ++i) frame(12);
  EXPECT_EQ(o.transform().local_scale(), (Vec3{1.01f, 1.01f, 1.01f}));
  ASSERT_TRUE(scale->added());
  EXPECT_EQ(scale->added()->axiss, Axis::XYZ);
}

TEST_F(ConfiguratorTest, RotationStandsStillUntilItsFirstBeat) {
  SceneObject& o = scenes::create_object("Wheel");
  auto* rot = o.add_component<AddInSynchronizeRotation>();
  rot->Beats = 10;
  rot->beatSpeed = 600;
  rot->restSpeed = 0;  // a rest speed above 0 would speed it up from the first frame (the ease-back)
  rot->ClockWise = true;
  rot->speed = 500;  // copied nowhere
  // Easing from a speed of 0 toward a rest speed of 0 changes nothing, so silence leaves the
  // rotation at identity.
  for (int i = 0; i < 5; ++i) frame(0);
  EXPECT_EQ(o.transform().local_rotation(), Quat{}) << "the spin speed starts at 0";
  ASSERT_TRUE(rot->added());
  EXPECT_EQ(rot->added()->defaultPos, 0.0f);
  // defaultPos holds the current spin speed; four frames take it from 0 to beatSpeed.
  for (int i = 0; i < 4; ++i) frame(12);
  EXPECT_EQ(rot->added()->defaultPos, 600.0f);
  frame(12);
  const Quat q = o.transform().local_rotation();
  // For a turn about z, z * w is half the sine of the angle, so it is negative for turns between
  // -180 and 0 degrees. The product also keeps its sign when q is replaced by -q, which is the
  // same rotation.
  EXPECT_LT(q.z * q.w, 0.0f) << "ClockWise turns the negative way";
}

}  // namespace
}  // namespace kestrava
