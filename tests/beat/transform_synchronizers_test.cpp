// The transform synchronizers on a fixed-step clock, driven by the audio level written directly:
// position, rotation, scale (every `axiss`) and vibration (the seeded shake).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "beat/audio_spectrum.h"
#include "beat/synchronize_position.h"
#include "beat/synchronize_rotation.h"
#include "beat/synchronize_scale.h"
#include "beat/synchronize_vibration.h"
#include "common/frame_time.h"
#include "engine/scene/world.h"
#include "tests/support/core_engine.h"

namespace kestrava {
namespace {

// The step behind the expected numbers below. With the default rise of 0.025 s, one step covers
// two thirds of the way and two steps all of it. The ease-back covers 7/60 of the remaining
// distance per step, 7 being the default TotalTimeT.
constexpr double k60 = 1.0 / 60;
// A beat comes when the level goes from quiet to loud. Staying loud starts no second one, which is
// why the tests can keep the level at kLoud and still watch the routine end and the value ease
// back.
constexpr float kQuiet = 0, kLoud = 12;  // around the default bias of 10

// Each test gets its own engine, but the audio level is a static that outlives it, so it is put
// back to 0 on both sides.
class TransformSyncTest : public ::testing::Test {
 protected:
  void SetUp() override { AudioSpectrum::spectrumValue = 0; }
  void TearDown() override { AudioSpectrum::spectrumValue = 0; }
  // The level is set before the frame runs, so this same frame already sees it.
  static void frame(float level, double step = k60) {
    AudioSpectrum::spectrumValue = level;
    engine::run_frame(step);
  }
  testing::TestEngine engine_{testing::core_engine_options()};
};

// The angle of a rotation about z, in degrees, in (-180, 180].
float z_angle(Quat q) { return 2 * std::atan2(q.z, q.w) * kRadToDeg; }

TEST_F(TransformSyncTest, PositionRisesToMaxInTwoFramesThenEasesBack) {
  SceneObject& o = scenes::create_object("Lift");
  o.transform().set_local_position({5, 0, -3});
  auto* s = o.add_component<SynchronizePosition>();
  s->max = 2;
  struct Step {
    float level;
    float y;
    bool beat;
  };
  // The first ease-back step from max 2 toward a min of 0: 2 - 2 * 0.116667 = 1.766667.
  const float eased = 2 + (0 - 2) * (7.0f / 60);
  const Step steps[] = {
      {kQuiet, 0, false},        // the first frame: no beat can happen
      {kLoud, 0, true},          // the beat frame: the routine's first step keeps the value
      {kLoud, 1.3333334f, true},  // two thirds of the way
      {kLoud, 2, true},          // there
      {kLoud, 2, false},         // the routine ends one frame later
      {kLoud, eased, false},     // then the ease-back toward min
  };
  int i = 0;
  for (const Step& st : steps) {
    frame(st.level);
    EXPECT_FLOAT_EQ(o.transform().local_position().y, st.y) << "frame " << i;
    EXPECT_EQ(s->is_beat(), st.beat) << "frame " << i;
    EXPECT_EQ(o.transform().local_position().x, 5.0f) << "x and z are kept";
    EXPECT_EQ(o.transform().local_position().z, -3.0f);
    ++i;
  }
}

// Moves x and z while the beat routine is running. A routine that kept the whole position from its
// start and wrote it back would undo the move; only y may be written. y goes back in unchanged, so
// the rise still stands at two thirds of 2.
TEST_F(TransformSyncTest, PositionKeepsAnAnimatedXAndZ) {
  SceneObject& o = scenes::create_object("Lift");
  auto* s = o.add_component<SynchronizePosition>();
  s->max = 2;
  frame(kQuiet);
  frame(kLoud);
  o.transform().set_local_position({7, o.transform().local_position().y, 8});  // an animator moves x and z
  frame(kLoud);
  EXPECT_EQ(o.transform().local_position().x, 7.0f);
  EXPECT_EQ(o.transform().local_position().z, 8.0f);
  EXPECT_FLOAT_EQ(o.transform().local_position().y, 1.3333334f);
}

// `defaultPos` holds the current speed in degrees a second. Each frame turns first and eases the
// speed afterwards: the first turns 90/60 = 1.5 degrees and leaves 79.5, the second turns 79.5/60
// = 1.325, which makes 2.825 in all, negated by the invert flag.
TEST_F(TransformSyncTest, RotationTurnsBySpeedInvertedAndTheSpeedEasesBack) {
  SceneObject& o = scenes::create_object("Spinner");
  auto* s = o.add_component<SynchronizeRotation>();
  s->isInvertRotate = true;
  s->defaultPos = 90;
  frame(kQuiet);
  EXPECT_NEAR(z_angle(o.transform().local_rotation()), -1.5f, 1e-4f) << "90 degrees a second for 1/60 s, negated";
  const float speed = 90 - 90 * (7.0f / 60);
  EXPECT_FLOAT_EQ(s->defaultPos, speed) << "the speed eases toward min from the first frame";
  frame(kQuiet);
  EXPECT_NEAR(z_angle(o.transform().local_rotation()), -1.5f - speed / 60, 1e-4f) << "the turn shrinks";
}

// The quiet frame and the beat frame turn at speed 0. The next also turns at 0 and then gets 400,
// two thirds of 600; the last turns 400/60 = 6.67 degrees and then gets 600.
TEST_F(TransformSyncTest, RotationBeatRaisesTheSpeedAndTimeScaleZeroStopsTheTurn) {
  SceneObject& o = scenes::create_object("Spinner");
  auto* s = o.add_component<SynchronizeRotation>();
  s->max = 600;
  frame(kQuiet);
  frame(kLoud);
  frame(kLoud);
  frame(kLoud);
  EXPECT_EQ(s->defaultPos, 600.0f);
  const Quat before = o.transform().local_rotation();
  EXPECT_NEAR(z_angle(before), 400.0f / 60, 1e-3f) << "turns at 0, 0, then 400 degrees a second: the routine writes after the turn";
  time::set_scale(0);
  // Runs loud, quiet, loud, quiet, loud, so the level crosses the bias again while time stands
  // still.
  for (int i = 0; i < 5; ++i) frame(i % 2 ? kQuiet : kLoud);
  EXPECT_EQ(o.transform().local_rotation(), before) << "frame time 0: no turn at all";
  EXPECT_EQ(s->defaultPos, 600.0f) << "and no ease-back";
  // Puts the time scale back for whatever runs next. The checks above are EXPECTs, so a failure
  // there still reaches this line.
  time::set_scale(1);
}

// A scale synchronizer on an object of scale `start`, without ease-back so a beat starts from there.
SynchronizeScale* add_pump(Vec3 start, Vec3 max, Vec3 min, Axis axiss) {
  SceneObject& o = scenes::create_object("Pump");
  o.transform().set_local_scale(start);
  auto* s = o.add_component<SynchronizeScale>();
  s->max = max;
  s->min = min;
  s->axiss = axiss;
  // The ease-back step is this value times the frame time, so 0 keeps the quiet frame before the
  // beat from pulling the scale toward min.
  s->TotalTimeT = 0;
  return s;
}

// Each axis of the object's local scale against `want`.
void expect_scale(const SceneObject& o, Vec3 want, const std::string& when) {
  const Vec3 v = o.transform().local_scale();
  EXPECT_FLOAT_EQ(v.x, want.x) << when;
  EXPECT_FLOAT_EQ(v.y, want.y) << when;
  EXPECT_FLOAT_EQ(v.z, want.z) << when;
}

// From the beat frame on, the chosen axis climbs from its start to max while the other two are set
// to min at once. With an axis out of range the routine still runs its full length but writes
// nothing.
TEST_F(TransformSyncTest, ScaleShowsTheChosenAxisAndHoldsTheOthersAtRest) {
  const Vec3 start{2, 2, 2}, max{3, 3, 3}, min{1, 1, 1};
  struct Case {
    const char* what;
    Axis axiss;
    Vec3 first, second, end;
  };
  const float two3 = 2 + 2.0f / 3;
  const Case cases[] = {
      {"XYZ", Axis::XYZ, start, {two3, two3, two3}, max},
      {"x: y and z jump to rest at once", Axis::x, {2, 1, 1}, {two3, 1, 1}, {3, 1, 1}},
      {"y", Axis::y, {1, 2, 1}, {1, two3, 1}, {1, 3, 1}},
      {"z", Axis::z, {1, 1, 2}, {1, 1, two3}, {1, 1, 3}},
      {"out of range 4: nothing shown", static_cast<Axis>(4), start, start, start},
      {"out of range -1: nothing shown", static_cast<Axis>(-1), start, start, start},
  };
  for (const Case& c : cases) {
    SynchronizeScale* s = add_pump(start, max, min, c.axiss);
    // Taken before the frames because the object, not the component, is what gets destroyed at the
    // end of the case.
    SceneObject& o = s->object();
    frame(kQuiet);
    frame(kLoud);
    expect_scale(o, c.first, std::string(c.what) + ", beat frame");
    EXPECT_TRUE(s->is_beat()) << c.what;
    frame(kLoud);
    expect_scale(o, c.second, std::string(c.what) + ", one frame later");
    frame(kLoud);
    expect_scale(o, c.end, std::string(c.what) + ", two frames later");
    frame(kLoud);
    EXPECT_FALSE(s->is_beat()) << c.what << ": the routine ends, whatever was shown";
    // Ease-back is switched on only after the routine has ended. It pulls all three axes toward 1
    // whatever the axis setting: a 3 becomes 2.766667, the untouched 2 of the out-of-range cases
    // 1.883333, and a 1 stays.
    s->TotalTimeT = 7;
    frame(kLoud);
    const Vec3 e = c.end;
    const float k = 7.0f / 60;
    expect_scale(o, {e.x + (1 - e.x) * k, e.y + (1 - e.y) * k, e.z + (1 - e.z) * k}, std::string(c.what) + ", ease-back on all three");
    // Without this, the pumps of earlier cases would go on running beside the next one.
    scenes::destroy_now(o);
  }
}

// Each axis differs from the others in start, beat and rest value, so a component shown from the
// wrong axis of the beat routine's value cannot pass.
TEST_F(TransformSyncTest, ScaleShowsEachAxisFromItsOwnComponent) {
  const Vec3 start{2, 4, 6}, max{3, 7, 11}, min{1, 0.5f, 0.25f};
  const float f = 2.0f / 3;  // a sixtieth of a second into the default 0.025 s rise
  // Works out to {2.666667, 6, 9.333333}, three clearly different numbers, so a mixed-up axis
  // shows.
  const Vec3 mid{start.x + (max.x - start.x) * f, start.y + (max.y - start.y) * f, start.z + (max.z - start.z) * f};
  struct Case {
    const char* what;
    Axis axiss;
    Vec3 first, second, end;
  };
  const Case cases[] = {
      {"XYZ", Axis::XYZ, start, mid, max},
      {"x", Axis::x, {start.x, min.y, min.z}, {mid.x, min.y, min.z}, {max.x, min.y, min.z}},
      {"y", Axis::y, {min.x, start.y, min.z}, {min.x, mid.y, min.z}, {min.x, max.y, min.z}},
      {"z", Axis::z, {min.x, min.y, start.z}, {min.x, min.y, mid.z}, {min.x, min.y, max.z}},
  };
  for (const Case& c : cases) {
    SynchronizeScale* s = add_pump(start, max, min, c.axiss);
    SceneObject& o = s->object();
    frame(kQuiet);
    frame(kLoud);
    expect_scale(o, c.first, std::string(c.what) + ", beat frame");
    frame(kLoud);
    expect_scale(o, c.second, std::string(c.what) + ", one frame later");
    frame(kLoud);
    expect_scale(o, c.end, std::string(c.what) + ", two frames later");
    scenes::destroy_now(o);
  }
}

TEST_F(TransformSyncTest, ScaleEndsAtOnceWhenTheTargetIsWithinTheBound) {
  SceneObject& o = scenes::create_object("Pump");
  o.transform().set_local_scale({1, 1, 1});
  auto* s = o.add_component<SynchronizeScale>();
  s->max = {1 + 9e-6f, 1, 1};  // squared distance 8.1e-11, below 9.99999944E-11
  // min equals the start scale, so the ease-back in the quiet frame has nowhere to move the
  // object, and the default TotalTimeT can stay.
  s->min = {1, 1, 1};
  frame(kQuiet);
  frame(kLoud);
  EXPECT_FALSE(s->is_beat()) << "near-equal: the routine ends in its first step";
}

// The local positions of a shaking object over a run with beats.
std::vector<Vec3> shake(int frames) {
  SceneObject& o = scenes::create_object("Shaker");
  o.transform().set_local_position({1, 2, 3});
  o.add_component<SynchronizeVibration>();
  std::vector<Vec3> out;
  // Five quiet frames, then five loud, in turn: in 40 frames the level rises at frames 5, 15, 25
  // and 35. The run starts quiet, so it doesn't depend on the level the last run left.
  for (int i = 0; i < frames; ++i) {
    AudioSpectrum::spectrumValue = (i / 5) % 2 ? kLoud : kQuiet;
    engine::run_frame(k60);
    out.push_back(o.transform().local_position());
  }
  return out;
}

TEST_F(TransformSyncTest, VibrationShakesTheSameWayWithTheSameSeed) {
  const std::vector<Vec3> first = shake(40);
  // The second run needs a fresh start of the engine, since the shake depends on the seed and the
  // first shaker would otherwise still be in the scene.
  engine_.restart();
  const std::vector<Vec3> again = shake(40);
  EXPECT_EQ(first, again) << "same seed, same shake";
  // Without this, an object that never moved would pass all the checks in the loop.
  bool moved = false;
  for (const Vec3& p : first) {
    moved = moved || p.x != 1 || p.y != 2;
    EXPECT_EQ(p.z, 3.0f) << "z is left alone";
    EXPECT_LE(std::hypot(p.x - 1, p.y - 2), 10.0f + 1e-4f) << "within the beat radius";
  }
  EXPECT_TRUE(moved);
  // The first engine is stopped before another is made in the same process.
  engine_.stop();
  engine::EngineOptions other = testing::core_engine_options();
  // Has to differ from the seed in the default options, or the last check compares two equal runs.
  other.seed = 2;
  testing::TestEngine second(other);
  EXPECT_NE(shake(40), first) << "another seed shakes otherwise";
}

// The centre is the position found in the first frame and does not follow later moves. With radius
// 0 each frame writes exactly the centre's x and y, so (9, 9, 5) ends as (1, 2, 5).
TEST_F(TransformSyncTest, VibrationWithoutBeatsSitsOnItsStartPosition) {
  SceneObject& o = scenes::create_object("Shaker");
  o.transform().set_local_position({1, 2, 3});
  auto* s = o.add_component<SynchronizeVibration>();
  frame(kQuiet);
  EXPECT_EQ(s->centre(), (Vec3{1, 2, 3}));
  o.transform().set_local_position({9, 9, 5});  // moved by something else
  for (int i = 0; i < 5; ++i) frame(kQuiet);
  EXPECT_EQ(s->shake_radius(), 0.0f);
  EXPECT_EQ(o.transform().local_position(), (Vec3{1, 2, 5})) << "x and y back on the centre, z free";
}

// Same timetable as the position test: max is reached in the second frame after the beat frame,
// the routine ends a frame later, and the next frame eases 4 down to 3.533333.
TEST_F(TransformSyncTest, VibrationRadiusJumpsToMaxOnABeat) {
  SceneObject& o = scenes::create_object("Shaker");
  auto* s = o.add_component<SynchronizeVibration>();
  s->max = 4;
  frame(kQuiet);
  frame(kLoud);
  frame(kLoud);
  frame(kLoud);
  EXPECT_EQ(s->shake_radius(), 4.0f);
  frame(kLoud);
  frame(kLoud);
  EXPECT_FLOAT_EQ(s->shake_radius(), 4 - 4 * (7.0f / 60));
}

}  // namespace
}  // namespace kestrava
