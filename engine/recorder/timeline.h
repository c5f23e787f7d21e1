#pragma once
// Placing frames and samples on the recording's timeline (pure arithmetic, no FFmpeg).
#include <cstdint>

namespace kestrava::recorder {

// A rate as a fraction, frames (or samples) per second = num / den.
struct Rate {
  std::int64_t num = 30;
  std::int64_t den = 1;
};

// Rate nearest to a floating frame rate (29.97 -> 30000/1001, 30 -> 30/1).
Rate rate_from_double(double per_second);

// The slot (frame or sample index) a timestamp falls on: round(t * rate); negative times give 0.
std::int64_t slot_at(std::int64_t timestamp_ns, Rate rate);
// The start time of a slot: slot / rate, in nanoseconds, rounded.
std::int64_t time_of_slot(std::int64_t slot, Rate rate);

// Video frames land on slots; a slot is filled once. Real-time sources arriving early are dropped
// (the slot is taken) and late ones leave a gap that the encoder fills with the previous frame.
class VideoSlots {
 public:
  explicit VideoSlots(Rate rate) : rate_(rate) {}
  // The slot for a frame at this time, or -1 when that slot (or a later one) is filled already.
  std::int64_t claim(std::int64_t timestamp_ns) const;
  void commit(std::int64_t slot) { next_ = slot + 1; }
  std::int64_t next_free() const { return next_; }

 private:
  Rate rate_;
  std::int64_t next_ = 0;
};

// Audio samples follow each other; a block that starts more than `tolerance` sample frames after
// the audio written so far is preceded by silence up to its start.
std::int64_t silence_before_block(std::int64_t block_timestamp_ns, std::int64_t samples_written,
                                  std::int64_t sample_rate, std::int64_t tolerance);

}  // namespace kestrava::recorder
