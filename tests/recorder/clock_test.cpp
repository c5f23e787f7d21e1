/*
 * Checks where recording timestamps come from: a fixed-step clock moved by tick(), a run clock
 * that follows the engine's mode, and a steady clock. The run clock is created while a TestEngine
 * is alive, because its kind depends on whether that run is fixed-step or live. In a fixed-step
 * run only run_frame moves it; in a live run real time does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/scene/world.h"
#include "platform/recorder.h"
#include "tests/support/test_engine.h"

namespace kestrava::recorder {
namespace {

TEST(RecordingClocks, FixedStepClockGivesFrameNAtNOverRate) {
  auto clock = create_fixed_step_clock(30.0);
  EXPECT_TRUE(clock->is_fixed_step());
  EXPECT_EQ(clock->timestamp_ns(), 0);
  clock->tick();
  EXPECT_EQ(clock->timestamp_ns(), 33'333'333);
  EXPECT_EQ(clock->timestamp_ns(), 33'333'333);  // reading does not advance it
  for (int i = 1; i < 30; ++i) clock->tick();
  EXPECT_EQ(clock->frame(), 30);
  // Time is worked out from the frame number. Adding up 30 rounded steps of 33,333,333 would give
  // 999,999,990 and drift further with length.
  EXPECT_EQ(clock->timestamp_ns(), 1'000'000'000);
  EXPECT_THROW(create_fixed_step_clock(0.0), RecorderError);
}

TEST(RecordingClocks, RunClockFollowsTheFrameLoopInFixedStepRuns) {
  kestrava::testing::TestEngine fixed_step_run;
  engine::run_frame(1.0 / 30);
  auto clock = create_real_time_clock();
  EXPECT_TRUE(clock->is_fixed_step());
  // Zero is the moment of creation, so the frame run before it does not count.
  EXPECT_EQ(clock->timestamp_ns(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // wall time does not count
  EXPECT_EQ(clock->timestamp_ns(), 0);
  for (int i = 0; i < 90; ++i) engine::run_frame(1.0 / 30);
  // 90 frames of 1/30 s make 3 s; the microsecond of tolerance covers rounding in the sum.
  EXPECT_NEAR(static_cast<double>(clock->timestamp_ns()), 3e9, 1000.0);
}

TEST(RecordingClocks, RunClockSaturatesAfterAnyFrameStep) {
  kestrava::testing::TestEngine fixed_step_run;
  engine::run_frame(1.0 / 30);
  auto clock = create_real_time_clock();
  engine::run_frame(1e12);  // past what a count of nanoseconds holds
  // 1e12 s is 1e21 ns, above the 64-bit limit of about 9.2e18, so the clock must stop at the
  // maximum and not wrap.
  EXPECT_EQ(clock->timestamp_ns(), INT64_MAX);
}

TEST(RecordingClocks, RunClockIsSteadyInLiveRuns) {
  engine::EngineOptions live_options = kestrava::testing::test_engine_options();
  live_options.fixed_step = false;
  kestrava::testing::TestEngine live_run(live_options);
  auto clock = create_real_time_clock();
  EXPECT_FALSE(clock->is_fixed_step());
  const std::int64_t a = clock->timestamp_ns();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::int64_t b = clock->timestamp_ns();
  EXPECT_GE(b - a, 20'000'000);
  EXPECT_GE(a, 0);
  live_run.stop();
  EXPECT_FALSE(create_steady_clock()->is_fixed_step());
}

}  // namespace
}  // namespace kestrava::recorder
