#pragma once
// How many samples each frame mixes, sample-exact over any run: after N frames at `fps`
// (a fraction) exactly round(N x rate / fps) samples have been mixed, the fractional remainder
// carried from frame to frame (30 fps at 48 kHz: 1,600 a frame; 29.97 fps: 1,601 or 1,602).
#include <cstddef>
#include <cstdint>

namespace kestrava::audio {

class FrameSampleClock {
 public:
  FrameSampleClock(int rate, std::int64_t fps_num, std::int64_t fps_den = 1)
      : rate_(rate), num_(fps_num), den_(fps_den) {}

  // Samples for the next frame.
  std::size_t next_frame() {
    ++frames_;
    const std::int64_t total = total_after(frames_);
    const auto n = static_cast<std::size_t>(total - mixed_);
    mixed_ = total;
    return n;
  }
  // round(frames x rate x den / num), halves rounded up, in integers.
  std::int64_t total_after(std::int64_t frames) const {
    return (2 * frames * rate_ * den_ + num_) / (2 * num_);
  }
  std::int64_t frames() const { return frames_; }
  std::int64_t samples_mixed() const { return mixed_; }

 private:
  std::int64_t rate_, num_, den_;
  std::int64_t frames_ = 0;
  std::int64_t mixed_ = 0;
};

// The same for measured frame times (live runs without a sound device).
class ElapsedSampleClock {
 public:
  explicit ElapsedSampleClock(int rate) : rate_(rate) {}
  std::size_t advance(double seconds) {
    if (!(seconds > 0)) return 0;
    elapsed_ += seconds;
    const auto total = static_cast<std::int64_t>(elapsed_ * rate_ + 0.5);
    const auto n = static_cast<std::size_t>(total - mixed_);
    mixed_ = total;
    return n;
  }

 private:
  int rate_;
  double elapsed_ = 0;
  std::int64_t mixed_ = 0;
};

}  // namespace kestrava::audio
