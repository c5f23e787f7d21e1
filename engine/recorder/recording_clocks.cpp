// The two recording clocks: a fixed step for exports, a steady clock for live runs.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "common/frame_time.h"
#include "engine/recorder/timeline.h"
#include "engine/scene/world.h"
#include "platform/recorder.h"

namespace kestrava::recorder {

namespace {

class SteadyRecordingClock final : public RecordingClock {
 public:
  std::int64_t timestamp_ns() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
        .count();
  }
  bool is_fixed_step() const override { return false; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class FrameStepClock final : public FixedStepClock {
 public:
  explicit FrameStepClock(Rate rate) : rate_(rate) {}
  std::int64_t timestamp_ns() override { return time_of_slot(frame_.load(), rate_); }
  bool is_fixed_step() const override { return true; }
  void tick() override { frame_.fetch_add(1); }
  std::int64_t frame() const override { return frame_.load(); }

 private:
  Rate rate_;
  std::atomic<std::int64_t> frame_{0};
};

// The engine's own frame time: in a fixed-step run every frame is exactly one step later whatever
// the machine's speed, and audio and video read the same time within a frame. Main thread only.
class FrameTimeClock final : public RecordingClock {
 public:
  std::int64_t timestamp_ns() override {
    // Frame steps come from outside: clamped while a float, the time saturates instead of wrapping.
    const double ns = (frame_time().unscaled_time - start_) * 1e9;
    if (!(ns < 9.2e18)) return ns > 0 ? INT64_MAX : 0;
    return ns > -9.2e18 ? std::llround(ns) : INT64_MIN;
  }
  bool is_fixed_step() const override { return true; }

 private:
  double start_ = frame_time().unscaled_time;
};

}  // namespace

std::shared_ptr<RecordingClock> create_real_time_clock() {
  if (engine::fixed_step()) return std::make_shared<FrameTimeClock>();
  return std::make_shared<SteadyRecordingClock>();
}

std::shared_ptr<RecordingClock> create_steady_clock() { return std::make_shared<SteadyRecordingClock>(); }

std::shared_ptr<FixedStepClock> create_fixed_step_clock(double frame_rate) {
  if (!(frame_rate > 0.0 && frame_rate <= 1000.0))
    throw RecorderError("fixed-step clock: frame rate must be between 0 and 1000, got " +
                        std::to_string(frame_rate));
  return std::make_shared<FrameStepClock>(rate_from_double(frame_rate));
}

}  // namespace kestrava::recorder
