/*
 * Drives an Animator through small JSON controllers and checks which state it is in, how far into
 * that state it is, and which events reached a listener. The fixture builds four clips before each
 * test. theme() then puts them, a listener and a controller on one object, and frame(seconds)
 * advances the loop. Because the steps are cumulative, each expected time follows from the frames
 * before it and from the clip lengths 2, 1, 0.5 and 0.5.
 */
#include <gtest/gtest.h>

#include "common/frame_time.h"
#include "common/log.h"
#include "engine/animation/animation_pass.h"
#include "tests/animation/animation_fixtures.h"

namespace kestrava::testing {
namespace {

using Events = std::vector<std::string>;

// The clips differ in length so that a wrong carry-over shows in state_time(). End's event sits at
// the clip's very end, while the other three fire at time 0.
class Controllers : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    intro = clip_from(R"({"length": 2, "events": [{"time": 0, "operation": "Where"}]})", "intro");
    loop = clip_from(R"({"length": 1, "loop": true, "events": [{"time": 0, "operation": "Where"}]})", "loop");
    fade = clip_from(R"({"length": 0.5, "events": [{"time": 0, "operation": "Where"}]})", "fade");
    end = clip_from(R"({"length": 0.5, "events": [{"time": 0.5, "operation": "Where"}]})", "end");
  }

  // Builds the object named "Theme", the name the expected log lines contain. The clips are read
  // from the fixture at this call, so a test that swaps one must do so before calling.
  Animator& theme(const std::string& controller_json) {
    SceneObject& o = scenes::create_object("Theme");
    o.add_component<Listener>();
    auto ctl = controller_from(controller_json, {{"intro", intro}, {"loop", loop}, {"fade", fade}, {"end", end}});
    return animate(o, ctl);
  }

  AssetRef<AnimationClip> intro, loop, fade, end;
};

// The slideshow's shape: an intro, a loop until "isFade" or "isFinish", then a fade or an end.
const char* kSlideshow = R"({
  "parameters": ["isLoop", "isFade", "isFinish"],
  "states": [
    {"name": "Intro", "clip": "intro"},
    {"name": "Loop", "clip": "loop"},
    {"name": "Fade", "clip": "fade"},
    {"name": "End", "clip": "end"}
  ],
  "transitions": [
    {"from": "Intro", "to": "Loop", "exitTime": 1},
    {"from": "Loop", "to": "Fade", "conditions": [{"parameter": "isFade"}], "exitTime": 1},
    {"from": "*", "to": "End", "conditions": [{"parameter": "isFinish"}]},
    {"from": "Fade", "to": "Loop", "exitTime": 1}
  ]
})";

TEST_F(Controllers, ExitTimeMovesOnAtTheEndOfTheClipCarryingTheRest) {
  Animator& a = theme(kSlideshow);
  EXPECT_EQ(a.current_state(), "Intro");
  // 1.5 of the intro's 2 seconds gives a normalized time of 0.75, still short of exitTime 1.
  frame(1.5);
  EXPECT_EQ(a.current_state(), "Intro");
  EXPECT_FLOAT_EQ(a.normalized_time(), 0.75f);
  frame(0.75);  // 0.5 to the end of the intro, 0.25 into the loop
  EXPECT_EQ(a.current_state(), "Loop");
  EXPECT_NEAR(a.state_time(), 0.25f, 1e-5);
  // Each state's start event ran as it started; handlers see the time of their event.
  EXPECT_EQ(received(), (Events{"l.Where:Intro@0.000", "l.Where:Loop@0.000"}));
}

TEST_F(Controllers, ParameterConditionsWaitForTheirExitTime) {
  Animator& a = theme(kSlideshow);
  frame(2.25);
  ASSERT_EQ(a.current_state(), "Loop");
  a.set_bool("isFade", true);
  EXPECT_TRUE(a.get_bool("isFade"));
  frame(0.5);  // 0.75 of the loop's first pass
  EXPECT_EQ(a.current_state(), "Loop");
  frame(0.5);  // the first pass ends at 1: on to the fade
  EXPECT_EQ(a.current_state(), "Fade");
  EXPECT_NEAR(a.state_time(), 0.25f, 1e-5);
  // With isFade left true, the loop would leave for the fade again at the end of its next pass.
  a.set_bool("isFade", false);
  // 0.25 + 0.5 = 0.75, which passes the fade's length of 0.5 and leaves 0.25 for the loop.
  frame(0.5);  // the fade ends and goes back to the loop
  EXPECT_EQ(a.current_state(), "Loop");
  frame(5);  // loops on while nothing is set
  EXPECT_EQ(a.current_state(), "Loop");
  // Normalized time keeps counting passes instead of wrapping: about 0.25 + 5 = 5.25 for a clip of
  // length 1.
  EXPECT_GT(a.normalized_time(), 5.0f);
}

TEST_F(Controllers, ConditionOnlyTransitionFiresAtOnceFromAnyStateButNotIntoItself) {
  Animator& a = theme(kSlideshow);
  frame(0.5);
  a.set_bool("isFinish", true);
  // The condition holds before this step, so the whole 0.25 is spent in End and none of it in
  // Intro.
  frame(0.25);
  EXPECT_EQ(a.current_state(), "End");
  EXPECT_NEAR(a.state_time(), 0.25f, 1e-5);
  frame(0.5);  // stays in End (no restart every frame), its end event runs once
  frame(0.5);
  EXPECT_EQ(a.current_state(), "End");
  // The number after @ is normalized time: End's event at 0.5 of a 0.5 second clip reads 1.000.
  EXPECT_EQ(received(), (Events{"l.Where:Intro@0.000", "l.Where:End@1.000"}));
}

TEST_F(Controllers, EventsThatSetParametersSteerTheNextStep) {
  auto finishing = clip_from(R"({"length": 1, "events": [{"time": 0.5, "operation": "Finish"}]})", "intro");
  // Has to come before theme(), which hands the current value of intro to the controller.
  intro = finishing;
  Animator& a = theme(kSlideshow);
  // The event at 0.5 sets isFinish within this step, but the state changes only on the next one.
  frame(0.75);
  EXPECT_EQ(a.current_state(), "Intro");
  EXPECT_TRUE(a.get_bool("isFinish"));
  frame(0.1);
  EXPECT_EQ(a.current_state(), "End");
}

TEST_F(Controllers, PlayZeroRestartsTheDefaultStateAndOtherIdsCountFromOne) {
  LogCapture log;
  Animator& a = theme(R"({"states": [{"name": "Intro", "clip": "intro"}, {"name": "Loop", "clip": "loop"}],
                           "defaultState": "Loop"})");
  EXPECT_EQ(a.current_state(), "Loop");
  frame(0.5);
  a.play(1);
  EXPECT_EQ(a.current_state(), "Intro");
  frame(0.5);
  a.play(0);
  // Identifier 0 goes to the default state, Loop, although Loop is second in the list.
  EXPECT_EQ(a.current_state(), "Loop");
  EXPECT_FLOAT_EQ(a.state_time(), 0);
  // The index counts from zero, so Loop is 1 here, while play() would take 2 for it.
  EXPECT_EQ(a.current_state_index(), 1);
  EXPECT_TRUE(a.play("Intro"));
  EXPECT_EQ(a.current_state(), "Intro");
  EXPECT_FALSE(a.play("Outro"));
  a.play(3);
  // Neither the unknown name nor the identifier beyond the two states disturbs the state that is
  // playing.
  EXPECT_EQ(a.current_state(), "Intro");
  EXPECT_TRUE(log.contains("Animator on Theme: no state named \"Outro\""));
  EXPECT_TRUE(log.contains("Animator on Theme: no state with identifier 3 (0 is the default state, 1 to 2"));
}

TEST_F(Controllers, UnknownParametersAreLoggedOnceAndReadFalse) {
  LogCapture log;
  Animator& a = theme(R"({"parameters": ["isFade"], "states": [{"name": "A", "clip": "loop"}]})");
  // Two writes and one read of the same unknown name must leave a single log line between them.
  a.set_bool("isLoop", false);
  a.set_bool("isLoop", true);
  EXPECT_FALSE(a.get_bool("isLoop"));
  a.set_bool("isFade", true);
  EXPECT_TRUE(a.get_bool("isFade"));
  int lines = 0;
  for (const auto& l : log.lines())
    if (l == "Animator on Theme: no parameter \"isLoop\"") ++lines;
  EXPECT_EQ(lines, 1);
}

TEST_F(Controllers, WithoutAControllerNothingBreaks) {
  LogCapture log;
  SceneObject& o = scenes::create_object("Bare");
  auto* a = o.add_component<Animator>();
  a->play(0);
  a->set_bool("isFinish", true);
  EXPECT_FALSE(a->get_bool("isFinish"));
  EXPECT_TRUE(a->clip_lengths().empty());
  EXPECT_EQ(a->current_state(), "");
  EXPECT_FLOAT_EQ(a->normalized_time(), 0);
  frame();
  EXPECT_TRUE(log.contains("Animator on Bare: cannot play state 0: no controller"));
  // A controller given later starts playing at once.
  a->controller = single_state(loop);
  // The first frame after the assignment both starts the state and advances it by the full 0.25.
  frame(0.25);
  EXPECT_EQ(a->current_state(), "Main");
  EXPECT_FLOAT_EQ(a->state_time(), 0.25f);
}

TEST_F(Controllers, ClipLengthsAreThoseOfEveryClipOfTheController) {
  Animator& a = theme(kSlideshow);
  // The lengths come in the order Intro, Loop, Fade, End.
  EXPECT_EQ(a.clip_lengths(), (std::vector<float>{2, 1, 0.5f, 0.5f}));
}

TEST_F(Controllers, StateSpeedAndAnimatorSpeedScaleTime) {
  Animator& a = theme(R"({"states": [{"name": "A", "clip": "intro", "speed": 2}]})");
  // State speed 2 turns 0.25 seconds into 0.5 of state time.
  frame(0.25);
  EXPECT_FLOAT_EQ(a.state_time(), 0.5f);
  a.speed = 0.5f;
  // The two speeds multiply: 0.5 * 2 * 0.5 adds 0.5, giving 1.0. An animator speed of 0 then holds
  // the time there.
  frame(0.5);
  EXPECT_FLOAT_EQ(a.state_time(), 1.0f);
  a.speed = 0;
  frame(0.5);
  EXPECT_FLOAT_EQ(a.state_time(), 1.0f);
}

TEST_F(Controllers, DisabledAnimatorsDoNotAdvanceAndEnablingRestarts) {
  Animator& a = theme(kSlideshow);
  frame(0.5);
  a.set_enabled(false);
  frame(5);
  EXPECT_FLOAT_EQ(a.state_time(), 0.5f);
  EXPECT_EQ(a.current_state(), "Intro");
  a.set_enabled(true);  // starts the default state from its beginning
  EXPECT_FLOAT_EQ(a.state_time(), 0);
  // Asking for a state while disabled keeps it for the enable.
  a.set_enabled(false);
  a.play("Fade");
  a.set_enabled(true);
  EXPECT_EQ(a.current_state(), "Fade");
  // An inactive object's animator does not advance either.
  a.object().set_active(false);
  frame(1);
  // Still 0, because the last enable started Fade from its beginning and no frame has advanced it
  // since.
  EXPECT_FLOAT_EQ(a.state_time(), 0);
}

TEST_F(Controllers, EmptyStatesPassThroughAndRingsDoNotHang) {
  Animator& a = theme(R"({"states": [{"name": "A"}, {"name": "B"}],
    "transitions": [{"from": "A", "to": "B", "exitTime": 1}, {"from": "B", "to": "A", "exitTime": 1}]})");
  frame();  // at most a few hops per step
  // Which of the two states the step stops in depends on the hop limit, so either one is accepted.
  EXPECT_TRUE(a.current_state() == "A" || a.current_state() == "B");
  // A state without a clip reads as finished, so an exitTime of 1 is met at once.
  EXPECT_FLOAT_EQ(a.normalized_time(), 1);
}

TEST_F(Controllers, ThePassJoinsTheFrameLoopAgainAfterAReset) {
  Animator& a = theme(kSlideshow);
  EXPECT_TRUE(animation::hook_installed());
  frame(0.5);
  EXPECT_FLOAT_EQ(a.state_time(), 0.5f);
  // The restart drops both the frame hook and the enabled animators. Creating the next animator
  // has to install the hook again, or b would stay at 0.
  engine_.restart();
  EXPECT_FALSE(animation::hook_installed());
  EXPECT_EQ(animation::enabled_count(), 0u);
  Animator& b = theme(kSlideshow);
  frame(0.5);
  EXPECT_FLOAT_EQ(b.state_time(), 0.5f);
  EXPECT_EQ(animation::enabled_count(), 1u);
}

}  // namespace
}  // namespace kestrava::testing
