// Camera and audio inputs: stamp what they are given with the clock and hand it to the recorder.
#include <mutex>

#include "platform/recorder.h"

namespace kestrava::recorder {

namespace {

// What both inputs share: the recorder, the clock and the disposed flag, under one mutex.
template <class Input>
class Clocked : public Input {
 public:
  Clocked(std::shared_ptr<Mp4Recorder> recorder, std::shared_ptr<RecordingClock> clock)
      : recorder_(std::move(recorder)), clock_(std::move(clock)) {}
  ~Clocked() override { dispose(); }

  void dispose() override {
    std::lock_guard lock(mutex_);
    disposed_ = true;
  }

 protected:
  std::mutex mutex_;
  bool disposed_ = false;
  std::shared_ptr<Mp4Recorder> recorder_;
  std::shared_ptr<RecordingClock> clock_;
};

class ClockedCameraInput final : public Clocked<CameraInput> {
 public:
  using Clocked::Clocked;

  void push_frame(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride) override {
    // Held across the commit so that dispose() returns only after a frame in flight has landed.
    std::lock_guard lock(mutex_);
    if (disposed_) return;
    recorder_->commit_frame(rgba, width, height, stride, clock_->timestamp_ns(), clock_->is_fixed_step());
  }
};

class ClockedAudioInput final : public Clocked<AudioInput> {
 public:
  using Clocked::Clocked;

  void push_samples(std::span<const float> interleaved) override {
    std::lock_guard lock(mutex_);
    if (disposed_) return;
    const RecorderSettings& s = recorder_->settings();
    if (s.channel_count <= 0 || s.sample_rate <= 0) return;
    std::int64_t timestamp = clock_->timestamp_ns();
    if (!clock_->is_fixed_step()) {
      // A live block arrives once it has been played: it began one block's length ago.
      const auto frames = static_cast<std::int64_t>(interleaved.size()) / s.channel_count;
      timestamp -= frames * 1'000'000'000 / s.sample_rate;
    }
    recorder_->commit_samples(interleaved, timestamp, clock_->is_fixed_step());
  }
};

void require(const void* p, const char* what) {
  if (!p) throw RecorderError(std::string("recording input: no ") + what + " given");
}

}  // namespace

std::shared_ptr<CameraInput> create_camera_input(std::shared_ptr<Mp4Recorder> recorder,
                                                 std::shared_ptr<RecordingClock> clock) {
  require(recorder.get(), "recorder");
  require(clock.get(), "clock");
  return std::make_shared<ClockedCameraInput>(std::move(recorder), std::move(clock));
}

std::shared_ptr<AudioInput> create_audio_input(std::shared_ptr<Mp4Recorder> recorder,
                                               std::shared_ptr<RecordingClock> clock) {
  require(recorder.get(), "recorder");
  require(clock.get(), "clock");
  return std::make_shared<ClockedAudioInput>(std::move(recorder), std::move(clock));
}

}  // namespace kestrava::recorder
