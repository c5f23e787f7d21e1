#include <gtest/gtest.h>

#include "common/frame_time.h"
#include "common/log.h"
#include "engine/animation/animation_pass.h"
#include "tests/animation/animation_fixtures.h"

namespace kestrava::testing {
namespace {

using Events = std::vector<std::string>;

class AnimationEvents : public AnimationTest {
 protected:
  // An object with a Listener (label "l") and an animator playing one clip.
  Animator& listener_with(const std::string& clip_json, const std::string& name = "clip") {
    SceneObject& o = scenes::create_object("Theme");
    o.add_component<Listener>();
    return animate(o, single_state(clip_from(clip_json, name)));
  }
};

const char* kThree = R"({"length": 3, "events": [
  {"time": 0, "operation": "Say", "argument": "start"},
  {"time": 1, "operation": "Say", "argument": "one"},
  {"time": 1, "operation": "Say", "argument": "one-again"},
  {"time": 2, "operation": "Say", "argument": "two"},
  {"time": 3, "operation": "Say", "argument": "end"}]})";

TEST_F(AnimationEvents, FireOnceEachInOrderWithSmallSteps) {
  listener_with(kThree);
  for (int i = 0; i < 150; ++i) frame();  // 5 s of 1/30 s steps, far past the end
  EXPECT_EQ(received(), (Events{"l.Say:start", "l.Say:one", "l.Say:one-again", "l.Say:two", "l.Say:end"}));
}

TEST_F(AnimationEvents, OneBigStepFiresEveryEventPassedInOrder) {
  listener_with(kThree);
  frame(0.5);
  EXPECT_EQ(received(), (Events{"l.Say:start"}));
  frame(10);
  EXPECT_EQ(received(), (Events{"l.Say:start", "l.Say:one", "l.Say:one-again", "l.Say:two", "l.Say:end"}));
  frame(10);
  EXPECT_EQ(received().size(), 5u);
}

TEST_F(AnimationEvents, EventExactlyOnAFrameBoundaryFiresOnce) {
  listener_with(R"({"length": 1, "events": [{"time": 0.5, "operation": "Ping"}]})");
  frame(0.25);
  frame(0.25);  // reaches 0.5 exactly
  EXPECT_EQ(received(), (Events{"l.Ping"}));
  frame(0.25);
  EXPECT_EQ(received(), (Events{"l.Ping"}));
}

TEST_F(AnimationEvents, LoopingClipFiresAgainOnEveryPass) {
  listener_with(R"({"length": 1, "loop": true, "events": [
    {"time": 0, "operation": "Say", "argument": "a"},
    {"time": 0.5, "operation": "Say", "argument": "b"}]})");
  frame(0.75);  // a b
  EXPECT_EQ(received(), (Events{"l.Say:a", "l.Say:b"}));
  frame(2.0);  // to 2.75: a b (second pass), a b (third)
  EXPECT_EQ(received(), (Events{"l.Say:a", "l.Say:b", "l.Say:a", "l.Say:b", "l.Say:a", "l.Say:b"}));
  received().clear();
  // 1/30 s steps over 10 passes: each event exactly 10 times, alternating.
  for (int i = 0; i < 300; ++i) frame();
  ASSERT_EQ(received().size(), 20u);
  for (std::size_t i = 0; i < received().size(); ++i) EXPECT_EQ(received()[i], i % 2 ? "l.Say:b" : "l.Say:a") << i;
}

TEST_F(AnimationEvents, EndAndStartEventsOfALoopBothFireAtTheSeam) {
  listener_with(R"({"length": 1, "loop": true, "events": [
    {"time": 0, "operation": "Say", "argument": "start"},
    {"time": 1, "operation": "Say", "argument": "end"}]})");
  frame(0.5);
  frame(0.5);  // exactly at 1: the end of pass 1 and the start of pass 2
  EXPECT_EQ(received(), (Events{"l.Say:start", "l.Say:end", "l.Say:start"}));
  frame(0.5);
  EXPECT_EQ(received().size(), 3u);
}

TEST_F(AnimationEvents, ArgumentsReachStringOperationsAndNoArgumentOnesIgnoreThem) {
  listener_with(R"({"length": 1, "events": [
    {"time": 0.1, "operation": "Say", "argument": 42},
    {"time": 0.2, "operation": "Say", "argument": 0.25},
    {"time": 0.3, "operation": "Say"},
    {"time": 0.4, "operation": "Ping", "argument": "ignored"}]})");
  frame(1);
  EXPECT_EQ(received(), (Events{"l.Say:42", "l.Say:0.25", "l.Say:", "l.Ping"}));
}

TEST_F(AnimationEvents, RunOnEveryComponentThatHasTheOperationInComponentOrder) {
  SceneObject& o = scenes::create_object("Theme");
  o.add_component<Listener>()->label = "first";
  o.add_component<Animated>();  // has no such operation
  o.add_component<Listener>()->label = "second";
  SceneObject& child = scenes::create_object("Child", &o);
  child.add_component<Listener>()->label = "child";  // events reach the animator's object only
  animate(o, single_state(clip_from(R"({"length": 1, "events": [{"time": 0.5, "operation": "Ping"}]})")));
  frame(1);
  EXPECT_EQ(received(), (Events{"first.Ping", "second.Ping"}));
}

TEST_F(AnimationEvents, FailingOrMissingReceiversAreLoggedAndPlaybackGoesOn) {
  LogCapture log;
  SceneObject& o = scenes::create_object("Theme");
  o.add_component<Listener>()->label = "a";
  o.add_component<Listener>()->label = "b";
  auto clip = clip_from(R"({"length": 2, "loop": true, "events": [
    {"time": 0.1, "operation": "Fail"},
    {"time": 0.2, "operation": "Nobody"},
    {"time": 0.3, "operation": "Ping"}]})", "Intro");
  animate(o, single_state(clip));
  frame(1);
  frame(2);  // a second pass: the missing receiver is not logged again
  EXPECT_EQ(received(), (Events{"a.Ping", "b.Ping", "a.Ping", "b.Ping"}));
  int failures = 0, missing = 0;
  for (const auto& line : log.lines()) {
    if (line.find("Animation event \"Fail\" of clip \"Intro\" on Theme failed in Listener: listener failed") !=
        std::string::npos)
      ++failures;
    if (line == "Animator on Theme: animation event \"Nobody\" of clip \"Intro\" has no receiver") ++missing;
  }
  EXPECT_EQ(failures, 4);  // two receivers, two passes
  EXPECT_EQ(missing, 1);
}

TEST_F(AnimationEvents, TimeScaleZeroFreezesEventsAndCurves) {
  SceneObject& o = scenes::create_object("Theme");
  o.add_component<Listener>();
  auto* target = o.add_component<Animated>();
  animate(o, single_state(clip_from(R"({"length": 2, "curves": [
      {"component": "Animated", "property": "amount", "keys": [[0, 0], [2, 20]]}],
    "events": [{"time": 0.5, "operation": "Ping"}, {"time": 1, "operation": "Ping"}]})")));
  frame(0.25);
  EXPECT_FLOAT_EQ(target->amount, 2.5f);
  time::set_scale(0);
  target->amount = -1;  // a pose left alone while frozen
  for (int i = 0; i < 100; ++i) frame(0.25);
  EXPECT_TRUE(received().empty());
  EXPECT_FLOAT_EQ(target->amount, -1);
  EXPECT_FLOAT_EQ(o.get_component<Animator>()->state_time(), 0.25f);
  time::set_scale(1);
  frame(0.25);
  EXPECT_FLOAT_EQ(target->amount, 5);
  EXPECT_EQ(received(), (Events{"l.Ping"}));
}

// An event that stops the preview (time scale 0, as the end of a theme does) stops the next
// events and poses too, from the next frame on.
TEST_F(AnimationEvents, HandlersThatChangeTheAnimatorStopTheRestOfTheStep) {
  Animator& a = listener_with(R"({"length": 2, "events": [
    {"time": 0.5, "operation": "Say", "argument": "before"},
    {"time": 1, "operation": "Restart"},
    {"time": 1.5, "operation": "Say", "argument": "after"}]})");
  frame(2);  // restarted at 1: "after" belongs to the abandoned pass
  EXPECT_EQ(received(), (Events{"l.Say:before", "l.Restart"}));
  EXPECT_FLOAT_EQ(a.state_time(), 0);
  frame(0.75);
  EXPECT_EQ(received(), (Events{"l.Say:before", "l.Restart", "l.Say:before"}));

  received().clear();
  Animator& b = listener_with(R"({"length": 2, "events": [
    {"time": 0.5, "operation": "StopAnimator"},
    {"time": 1, "operation": "Ping"}]})");
  a.set_enabled(false);
  frame(2);
  EXPECT_EQ(received(), (Events{"l.StopAnimator"}));
  EXPECT_FALSE(b.enabled());
  frame(2);
  EXPECT_EQ(received(), (Events{"l.StopAnimator"}));
}

// The object, its animator and the curves' targets all go at once inside an event (the sanitizer
// build catches any use after that).
TEST_F(AnimationEvents, AHandlerMayDestroyTheAnimatorsObjectAtOnce) {
  SceneObject& o = scenes::create_object("Theme");
  o.add_component<Listener>()->label = "a";
  o.add_component<Listener>()->label = "b";
  auto* target = scenes::create_object("Target").add_component<Animated>();
  scenes::create_object("Part", &o).add_component<Animated>();
  animate(o, single_state(clip_from(R"({"length": 1, "curves": [
      {"path": "Part", "component": "Animated", "property": "amount", "keys": [[0, 0], [1, 1]]}],
    "events": [{"time": 0.5, "operation": "DestroyNow"}, {"time": 0.6, "operation": "Ping"}]})")));
  frame(1);
  EXPECT_EQ(received(), (Events{"a.DestroyNow"}));  // b was destroyed with its object
  EXPECT_EQ(animation::enabled_count(), 0u);
  frame(1);
  EXPECT_FLOAT_EQ(target->amount, 0);
}

TEST_F(AnimationEvents, StartEventFiresWhenAStateStartsAgain) {
  Animator& a = listener_with(R"({"length": 1, "events": [{"time": 0, "operation": "Ping"}]})");
  frame();
  EXPECT_EQ(received(), (Events{"l.Ping"}));
  a.play(0);
  a.play(0);  // two requests in one frame: one start
  frame();
  EXPECT_EQ(received(), (Events{"l.Ping", "l.Ping"}));
  frame();
  EXPECT_EQ(received().size(), 2u);
}

TEST_F(AnimationEvents, HugeStepsOverTinyLoopsAreBounded) {
  LogCapture log;
  listener_with(R"({"length": 0.001, "loop": true, "events": [{"time": 0, "operation": "Ping"}]})", "Tiny");
  frame(1000);  // a million passes
  EXPECT_LE(received().size(), 1002u);
  EXPECT_GE(received().size(), 1000u);
  EXPECT_TRUE(log.contains("clip \"Tiny\" looped more than 1000 times in one step"));
}

}  // namespace
}  // namespace kestrava::testing
