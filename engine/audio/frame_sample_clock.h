#pragma once
// How many samples each frame mixes, sample-exact over any run: after N frames at `fps`
// (a fraction) exactly round(N x rate / fps) samples have been mixed, the fractional remainder
// carried from frame to frame (30 fps at 48 kHz: 1,600 a frame; 29.97 fps: 1,601 or 1,602).
// Counts come from outside (a host's step): nothing here divides by zero or overflows.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kestrava::audio {

// The longest frame the audio pass mixes; a longer step (a stalled or hostile frame) mixes this much.
inline constexpr int kMaxFrameSeconds = 10;

class FrameSampleClock {
 public:
  // Terms below 1 count as 1, and frame rates below one frame in kMaxFrameSeconds as that rate.
  FrameSampleClock(int rate, std::int64_t fps_num, std::int64_t fps_den = 1)
      : rate_(std::max(rate, 0)), num_(std::max<std::int64_t>(fps_num, 1)), den_(std::max<std::int64_t>(fps_den, 1)) {
    while (num_ > kMaxTerm || den_ > kMaxTerm) {  // keeps total_after within 128 bits
      num_ = std::max<std::int64_t>(num_ >> 1, 1);
      den_ = std::max<std::int64_t>(den_ >> 1, 1);
    }
    if (static_cast<__int128>(num_) * kMaxFrameSeconds < den_) {
      num_ = 1;
      den_ = kMaxFrameSeconds;
    }
  }

  // Samples for the next frame.
  std::size_t next_frame() {
    ++frames_;
    const std::int64_t total = total_after(frames_);
    const auto n = static_cast<std::size_t>(total - mixed_);
    mixed_ = total;
    return n;
  }
  // round(frames x rate x den / num), halves rounded up, in integers wide enough for any count.
  std::int64_t total_after(std::int64_t frames) const {
    const __int128 scaled = static_cast<__int128>(2) * frames * rate_ * den_ + num_;
    const __int128 total = scaled / (2 * static_cast<__int128>(num_));
    return total > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(total);
  }
  std::int64_t frames() const { return frames_; }
  std::int64_t samples_mixed() const { return mixed_; }

 private:
  static constexpr std::int64_t kMaxTerm = std::int64_t{1} << 32;
  std::int64_t rate_, num_, den_;
  std::int64_t frames_ = 0;
  std::int64_t mixed_ = 0;
};

// The same for measured frame times (live runs without a sound device).
class ElapsedSampleClock {
 public:
  explicit ElapsedSampleClock(int rate) : rate_(std::max(rate, 0)) {}
  // A step longer than kMaxFrameSeconds mixes that much; NaN and steps below 0 mix nothing.
  std::size_t advance(double seconds) {
    if (!(seconds > 0)) return 0;
    elapsed_ += std::min(seconds, static_cast<double>(kMaxFrameSeconds));
    const double exact = std::min(elapsed_ * rate_ + 0.5, 9.0e18);
    const auto total = static_cast<std::int64_t>(exact);
    const std::int64_t n = std::max<std::int64_t>(total - mixed_, 0);
    mixed_ += n;
    return static_cast<std::size_t>(n);
  }

 private:
  int rate_;
  double elapsed_ = 0;
  std::int64_t mixed_ = 0;
};

}  // namespace kestrava::audio
