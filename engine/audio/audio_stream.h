#pragma once
// A decoder on a worker thread filling a bounded ring of decoded frames, so that a long song plays
// in constant memory (about a second of audio) and decoding never runs on the mixing thread.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_decoder.h"

namespace kestrava::audio {

class AudioStream {
 public:
  static constexpr std::size_t kDefaultCapacityFrames = 48000;

  AudioStream(AudioOrigin origin, OutputFormat format, std::int64_t start_frame = 0,
              std::size_t capacity_frames = kDefaultCapacityFrames);
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // Copies up to `frames` frames into `out` and returns how many. With `wait` it blocks until that
  // many are decoded or the audio ends (fixed-step runs: the same samples every run); without, it
  // returns what is ready (live runs: the sound device must never wait).
  std::size_t read(float* out, std::size_t frames, bool wait);
  // Adds channel 0 times `gain` of up to `frames` frames that the next reads will return after the
  // first `skip` to `out` (one float a frame), without taking them, and returns how many (fewer at
  // the end, or without `wait` while decoding lags). `skip` + `frames` is bounded by the capacity.
  std::size_t add_channel0(float* out, std::size_t skip, std::size_t frames, float gain, bool wait) const;
  // The next read starts at `frame`; the worker refills from there.
  void seek(std::int64_t frame);
  // Output frame of the next read.
  std::int64_t position() const;
  // Every frame has been read (or the origin could not be opened).
  bool ended() const;
  // Why the origin could not be opened or decoded, or empty.
  std::string error() const;
  std::size_t capacity_frames() const { return capacity_; }

 private:
  void run(AudioOrigin origin, std::int64_t start_frame);
  std::size_t free_frames() const { return capacity_ - count_; }

  const OutputFormat format_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<float> ring_;
  std::size_t head_ = 0;   // frame index of the oldest decoded frame in the ring
  std::size_t count_ = 0;  // decoded frames in the ring
  std::int64_t position_ = 0;
  std::int64_t seek_target_ = 0;
  std::uint64_t seek_generation_ = 0;
  bool decoder_ended_ = false;
  bool quit_ = false;
  std::string error_;
  std::thread worker_;
};

}  // namespace kestrava::audio
