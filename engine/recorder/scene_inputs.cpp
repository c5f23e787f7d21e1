// The inputs as the scene feeds them: camera listeners of the renderer and an audio source's
// output tap, handing what they receive to the plain push inputs.
#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/recorder/recorder_stats.h"
#include "platform/audio.h"
#include "platform/recorder.h"
#include "platform/rendering.h"

namespace kestrava::recorder {

namespace {

// Feeds a push input from a camera listener. The callback captures its own shared_ptr to the inner
// input rather than this wrapper, so the input lives as long as the callback does.
class CameraListenerInput final : public CameraInput {
 public:
  CameraListenerInput(std::shared_ptr<CameraInput> input, const Camera& camera) : input_(std::move(input)) {
    listener_ = rendering::add_camera_listener(camera, [input = input_](const rendering::FrameView& frame) {
      const auto start = std::chrono::steady_clock::now();
      input->push_frame(frame.rgba, frame.width, frame.height, frame.stride);
      add_commit_wait(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    });
  }
  ~CameraListenerInput() override { dispose(); }

  void push_frame(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride) override {
    input_->push_frame(rgba, width, height, stride);
  }
  void dispose() override {
    // The inner input is closed first: that waits for a frame in flight and turns later ones away,
    // so no frame reaches the recorder while the listener is being removed. Zeroing listener_ lets
    // the destructor run this again after an explicit dispose() without a second removal.
    input_->dispose();
    if (listener_ != 0) rendering::remove_camera_listener(listener_);
    listener_ = 0;
  }

 private:
  std::shared_ptr<CameraInput> input_;
  int listener_ = 0;
};

// Blocks in another channel count (the output changed its speaker mode) are mapped channel by
// channel, wrapping around, so recording goes on rather than stopping.
void remap_channels(std::span<const float> in, int in_channels, int out_channels, std::vector<float>& out) {
  // Output channel c takes input channel c % in_channels: one channel to two copies it to both,
  // two to one keeps the first, and nothing is mixed. Samples beyond the last whole frame are
  // dropped. The caller must rule out in_channels of zero, which would divide by zero here.
  const std::size_t frames = in.size() / static_cast<std::size_t>(in_channels);
  out.resize(frames * static_cast<std::size_t>(out_channels));
  for (std::size_t f = 0; f < frames; ++f)
    for (int c = 0; c < out_channels; ++c)
      out[f * out_channels + c] = in[f * in_channels + (c % in_channels)];
}

class AudioTapInput final : public AudioInput {
 public:
  AudioTapInput(std::shared_ptr<AudioInput> input, int channels, AudioSource& source)
      : input_(std::move(input)), source_(source.weak_from_this()) {
    // The scratch buffer belongs to the callback, so its capacity is reused from block to block.
    source.set_output_tap([input = input_, channels, scratch = std::vector<float>()](
                              std::span<const float> samples, int in_channels) mutable {
      if (in_channels == channels || in_channels <= 0) {
        input->push_samples(samples);
      } else {
        remap_channels(samples, in_channels, channels, scratch);
        input->push_samples(scratch);
      }
    });
  }
  ~AudioTapInput() override { dispose(); }

  void push_samples(std::span<const float> interleaved) override { input_->push_samples(interleaved); }
  void dispose() override {
    input_->dispose();
    // The source is held weakly, so this input does not keep it alive, and one that is already
    // gone is skipped. The cast is valid because the constructor took the pointer from an
    // AudioSource.
    if (auto source = source_.lock()) static_cast<AudioSource&>(*source).set_output_tap({});
    source_.reset();
  }

 private:
  std::shared_ptr<AudioInput> input_;
  std::weak_ptr<Component> source_;
};

}  // namespace

std::shared_ptr<CameraInput> create_camera_input(std::shared_ptr<Mp4Recorder> recorder,
                                                 std::shared_ptr<RecordingClock> clock,
                                                 const std::vector<Camera*>& cameras) {
  const Camera* last = nullptr;
  // One camera is recorded: the one with the greatest depth, and the later in the list on a tie.
  // Depths 0, 2, 2 pick the third; null entries are passed over.
  for (const Camera* c : cameras)
    if (c && (!last || c->depth >= last->depth)) last = c;
  if (!last) throw RecorderError("camera input: no camera given");
  return std::make_shared<CameraListenerInput>(create_camera_input(std::move(recorder), std::move(clock)), *last);
}

std::shared_ptr<AudioInput> create_audio_input(std::shared_ptr<Mp4Recorder> recorder,
                                               std::shared_ptr<RecordingClock> clock, AudioSource& source) {
  // Checked before the inner factory's own test because settings() is read first, while recorder
  // has not yet been moved from.
  if (!recorder) throw RecorderError("recording input: no recorder given");
  const int channels = recorder->settings().channel_count;
  return std::make_shared<AudioTapInput>(create_audio_input(std::move(recorder), std::move(clock)), channels, source);
}

}  // namespace kestrava::recorder
