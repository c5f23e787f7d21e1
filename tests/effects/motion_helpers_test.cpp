// The motion and overlay helpers on a fixed-step clock: spinning and pinned objects, ripples from
// the UI ripple emitter, and the frame counter.
#include <gtest/gtest.h>

#include <cmath>

#include "common/frame_time.h"
#include "effects/fps_counter.h"
#include "effects/ripple.h"
#include "effects/ripple_timer.h"
#include "effects/rotate.h"
#include "effects/stop_rotation.h"
#include "engine/scene/world.h"
#include "platform/ui.h"
#include "tests/support/core_engine.h"

namespace kestrava {
namespace {

// Each test gets its own engine and moves time only through frames(), so results depend on the
// number and length of steps and not on the wall clock.
class MotionHelpersTest : public ::testing::Test {
 protected:
  testing::TestEngine engine_{testing::core_engine_options()};
  // The step is in seconds. Most expectations below are worked out from the default of 1/30, and
  // the frame counter test passes 1/60.
  static void frames(int n, double step = 1.0 / 30.0) {
    for (int i = 0; i < n; ++i) engine::run_frame(step);
  }
};

// Shortest way round the circle, from 0 to 180 degrees. For 359 and 1 the plain difference is 358,
// and the smaller of 358 and 2 is returned. Without it, an angle read back as 359.99 instead of 0
// would fail.
float angle_distance(float a, float b) {
  const float d = std::fmod(std::abs(a - b), 360.0f);
  return std::min(d, 360.0f - d);
}

TEST_F(MotionHelpersTest, RotateTurnsAboutTheVerticalAxisAtAHundredDegreesASecond) {
  SceneObject& o = scenes::create_object("Spinner");
  o.transform().set_euler_angles({10, 20, 0});
  auto* r = o.add_component<Rotate>();
  // Three steps of 1/30 second at 100 degrees a second turn it by 10 degrees, from 20 to 30. The x
  // and z angles must stay as they were.
  frames(3);
  const Vec3 e = o.transform().euler_angles();
  // The component's own running angle is held to a tighter tolerance than the angles read back
  // from the transform.
  EXPECT_NEAR(angle_distance(r->angle.y, 30), 0, 1e-3);
  EXPECT_NEAR(angle_distance(e.y, 30), 0, 0.01);
  EXPECT_NEAR(angle_distance(e.x, 10), 0, 0.01);
  EXPECT_NEAR(angle_distance(e.z, 0), 0, 0.01);
  // With the scale at 0 the frames still run but the turn per frame is 0, so three more leave it
  // at 30.
  kestrava::time::set_scale(0);
  frames(3);
  EXPECT_NEAR(angle_distance(o.transform().euler_angles().y, 30), 0, 0.01) << "scaled time stops it";
}

TEST_F(MotionHelpersTest, StopRotationHoldsItsRotationAndPositionUnderAMovingParent) {
  SceneObject& parent = scenes::create_object("Parent");
  // The parent both spins and, in the loop, moves, so a child that merely inherited its parent's
  // transform would fail on rotation and on position.
  parent.add_component<Rotate>();
  SceneObject& child = scenes::create_object("Child", &parent);
  // The starting offset differs from CurPos, so the position found later can only have been set by
  // StopRotation.
  child.transform().set_local_position({3, 0, 0});
  child.transform().set_euler_angles({0, 0, 45});
  auto* pin = child.add_component<StopRotation>();
  pin->CurPos = {5, 6, 7};
  for (int i = 0; i < 10; ++i) {
    // The parent moves before the frame runs, and the child must be back in place by the end of
    // that same frame.
    parent.transform().set_position({static_cast<float>(i), 0, 0});
    frames(1);
    const Quat q = child.transform().rotation();
    const Quat want = Quat::from_euler({0, 0, 45});
    // The dot product of two unit quaternions is 1 or -1 when they describe the same rotation,
    // since q and -q are equivalent, hence the absolute value.
    EXPECT_NEAR(std::abs(q.x * want.x + q.y * want.y + q.z * want.z + q.w * want.w), 1, 1e-4) << "frame " << i;
    const Vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 5, 1e-3);
    EXPECT_NEAR(p.y, 6, 1e-3);
    EXPECT_NEAR(p.z, 7, 1e-3);
  }
}

TEST_F(MotionHelpersTest, RippleGrowsFadesAndGoes) {
  struct Case {
    const char* what;
    float speed, max_size;
    int frames;
    bool removed;
    float scale;  // after the frames, when not removed
  };
  // A ripple starts at scale 0 and covers Speed times the step of the remaining distance to
  // MaxSize each frame. Speed 15 at 1/30 second is one half, so with MaxSize 2 the scale goes 0,
  // 1, 1.5. Speed 60 would be twice the distance but stops at MaxSize, and a ripple that reaches
  // MaxSize is removed. MaxSize 0 is reached at once.
  const Case cases[] = {
      {"Speed 0: never grows, never goes", 0, 2, 30, false, 0},
      {"MaxSize 0: gone on its first frame", 5, 0, 1, true, 0},
      {"half-way each frame", 15, 2, 1, false, 1},
      {"half-way twice", 15, 2, 2, false, 1.5f},
      {"all the way in one frame", 60, 2, 1, true, 0},
  };
  for (const Case& c : cases) {
    SceneObject& o = scenes::create_object("Ripple", nullptr, true);
    const std::shared_ptr<SceneObject> keep = o.shared_from_this();  // readable after it is destroyed
    // Scale 1 makes the first case meaningful: the expected 0 shows that the ripple resets the
    // scale itself.
    o.transform().set_local_scale({1, 1, 1});
    auto* img = o.add_component<Image>();
    auto* r = o.add_component<Ripple>();
    r->Speed = c.speed;
    r->MaxSize = c.max_size;
    // The alphas 0.2 and 0.9 must have no influence, because the fade always runs from 1 to 0.
    r->StartColor = {1, 0, 0, 0.2f};
    r->EndColor = {0, 0, 1, 0.9f};
    frames(c.frames);
    EXPECT_EQ(o.is_destroyed(), c.removed) << c.what;
    if (c.removed) continue;
    EXPECT_FLOAT_EQ(o.transform().local_scale().x, c.scale) << c.what;
    EXPECT_FLOAT_EQ(o.transform().local_scale().y, c.scale) << c.what;
    // The colour goes the same share of the way from (start, alpha 1) to (end, alpha 0).
    const float share = c.max_size > 0 ? c.scale / c.max_size : 0;
    EXPECT_NEAR(img->color.r, 1 - share, 1e-5) << c.what;
    EXPECT_NEAR(img->color.b, share, 1e-5) << c.what;
    EXPECT_NEAR(img->color.a, 1 - share, 1e-5) << c.what;
    // A ripple that is not finished would stay in the scene and keep running during the next case.
    scenes::destroy_now(o);
  }
}

// The start colours of the emitter's ripples, oldest first.
std::vector<Color> ripple_colours(const SceneObject& emitter) {
  std::vector<Color> out;
  // New ripples are inserted as the first child, so walking the children backwards gives them in
  // order of creation. Children without a Ripple are passed over.
  for (auto it = emitter.children().rbegin(); it != emitter.children().rend(); ++it)
    if (auto* r = (*it)->get_component<Ripple>()) out.push_back(r->StartColor);
  return out;
}

// The members are initialised from top to bottom, and each needs the ones above it. The references
// and pointers are valid only until the engine restarts, so a scene is built anew for each case.
struct EmitterScene {
  SceneObject& canvas = [] () -> SceneObject& {
    SceneObject& c = scenes::create_object("Canvas", nullptr, true);
    c.add_component<Canvas>();
    return c;
  }();
  SceneObject& object = scenes::create_object("Emitter", &canvas, true);
  UIRippleEmitter* emitter = object.add_component<UIRippleEmitter>();
  RippleTimer* timer = object.add_component<RippleTimer>();
};

// The first ripple keeps the emitter's own colour, and the list takes over from the second one.
// With three colours the fifth ripple is back at the first of them.
TEST_F(MotionHelpersTest, RippleTimerCyclesItsColoursAfterTheEmittersOwn) {
  const Color own{0.5f, 0.5f, 0.5f, 1}, c0{1, 0, 0, 1}, c1{0, 1, 0, 1}, c2{0, 0, 1, 1};
  struct Case {
    const char* what;
    std::vector<Color> colours;
    std::vector<Color> want;
  };
  const Case cases[] = {
      {"empty: the emitter's own", {}, {own, own, own, own, own}},
      {"three colours", {c0, c1, c2}, {own, c0, c1, c2, c0}},
  };
  for (const Case& c : cases) {
    EmitterScene s;
    s.emitter->speed = 0;  // ripples stay, so every one can be read
    s.emitter->maxSize = 3;
    s.emitter->startColor = s.emitter->endColor = own;
    // A rate of 0 means no waiting, so five frames give exactly five ripples.
    s.timer->Rate = 0;  // one a frame
    s.timer->Colors = c.colours;
    frames(5);
    const std::vector<Color> got = ripple_colours(s.object);
    // Has to stop the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << c.what << ": ripple " << i;
    engine_.restart();
  }
}

TEST_F(MotionHelpersTest, RippleTimerWaitsItsRate) {
  EmitterScene s;
  // Speed 0 keeps the ripples alive, so counting them at the end counts how many were emitted.
  s.emitter->speed = 0;
  s.timer->Rate = 0.5f;
  frames(30);  // one second at 30 frames a second
  EXPECT_EQ(ripple_colours(s.object).size(), 2u);
}

TEST_F(MotionHelpersTest, EmitterPlacesTheRippleFirstWithItsShapeAndValues) {
  EmitterScene s;
  // Leaves the explicit CreateRipple call as the only source of ripples.
  s.timer->set_enabled(false);
  // Exists before the ripple, so the ripple can only become child 0 by being put in front of it.
  scenes::create_object("Label", &s.object, true);
  auto shape = Sprite::create(std::make_shared<Texture>());
  s.emitter->shape = shape;
  s.emitter->speed = 4;
  s.emitter->maxSize = 2.5f;
  s.emitter->startColor = {1, 0, 0, 1};
  s.emitter->endColor = {0, 1, 0, 1};
  SceneObject* ripple = s.emitter->CreateRipple({10, -20});
  ASSERT_TRUE(ripple);
  EXPECT_EQ(ripple->name(), "Ripple");
  EXPECT_EQ(s.object.child(0), ripple) << "drawn behind the emitter's other children";
  EXPECT_EQ(s.object.child(1)->name(), "Label");
  ASSERT_TRUE(ripple->get_component<Image>());
  EXPECT_EQ(ripple->get_component<Image>()->sprite, shape);
  auto* r = ripple->get_component<Ripple>();
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->Speed, 4);
  EXPECT_FLOAT_EQ(r->MaxSize, 2.5f);
  EXPECT_EQ(r->StartColor, (Color{1, 0, 0, 1}));
  EXPECT_EQ(r->EndColor, (Color{0, 1, 0, 1}));
  EXPECT_FLOAT_EQ(ripple->transform().local_position().x, 10);
  EXPECT_FLOAT_EQ(ripple->transform().local_position().y, -20);
  // One frame at speed 4 covers 4/30 of the way. Red runs from 1 to 0, which leaves 1 - 4/30,
  // about 0.867.
  frames(1);
  EXPECT_EQ(r->object().get_component<Image>()->color.r, 1.0f - (4.0f / 30.0f)) << "started from its start colour";
}

TEST_F(MotionHelpersTest, FpsCounterAtASteadySixtyFramesASecond) {
  auto* counter = scenes::create_object("FPS").add_component<FPSCounter>();
  EXPECT_FLOAT_EQ(counter->updateRate, 4);
  std::vector<float> shown;
  // Starts at a value the counter never shows, so the initial 0 is recorded as well. After that
  // only changes are recorded, not repeated equal readings.
  float last = -1;
  for (int i = 0; i < 120; ++i) {
    frames(1, 1.0 / 60.0);
    if (counter->fps != last) shown.push_back(last = counter->fps);
  }
  EXPECT_EQ(counter->style.fontSize, 48);
  EXPECT_EQ(counter->style.textColor, (Color{1, 1, 1, 1}));
  // shown: 0 before the first update, then the first update, which counts only the frames since
  // the start (2 frames: 8), then full quarter seconds.
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], 0);
  EXPECT_EQ(shown[1], 8);
  int updates_after_first = 0;
  // A quarter second at 60 frames a second holds 15 frames, and 15 times 4 is 60. One frame more
  // or less falls into an interval through rounding, which gives 64 or 56.
  for (std::size_t i = 2; i < shown.size(); ++i) {
    EXPECT_GE(shown[i], 56) << "update " << i;
    EXPECT_LE(shown[i], 64) << "update " << i;
  }
  // Counting updates, not changes: each update zeroes the frame count.
  auto* again = scenes::create_object("FPS2").add_component<FPSCounter>();
  int previous = 0;
  for (int i = 0; i < 120; ++i) {
    frames(1, 1.0 / 60.0);
    // frameCount only falls when an update resets it, so every drop is one update, even if the
    // displayed value did not change.
    if (again->frameCount < previous) ++updates_after_first;
    previous = again->frameCount;
  }
  // 120 frames are two seconds, at four updates a second.
  EXPECT_NEAR(updates_after_first, 8, 1);
  // The text must agree with whichever of the three possible readings the counter ended on.
  EXPECT_EQ(counter->text(), "FPS: " + std::string(counter->fps == 60 ? "60" : counter->fps == 64 ? "64" : "56"));
}

}  // namespace
}  // namespace kestrava
