/*
 * Decodes audio ahead of its reader: a worker thread owns the decoder and fills a ring of
 * interleaved frames, which read() empties and add_channel0() only looks into. One mutex guards
 * the ring and the flags, and one condition variable wakes both sides when frames arrive, room
 * appears, a seek is requested or the stream shuts down. A seek raises a generation number, by
 * which the worker notices that its decoder stands at the wrong place.
 */
#include "engine/audio/audio_stream.h"

#include "engine/audio/channel_zero.h"

#include <algorithm>
#include <cstring>

namespace kestrava::audio {

namespace {
constexpr std::size_t kChunkFrames = 4096;
}

AudioStream::AudioStream(AudioOrigin origin, OutputFormat format, std::int64_t start_frame,
                         std::size_t capacity_frames)
    : format_(format),
      capacity_(std::max(capacity_frames, kChunkFrames)),
      ring_(capacity_ * static_cast<std::size_t>(format.channels)),
      position_(std::max<std::int64_t>(start_frame, 0)) {
  worker_ = std::thread([this, o = std::move(origin), s = position_]() mutable { run(std::move(o), s); });
}

AudioStream::~AudioStream() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot check the flag, miss the notification and then
    // sleep on while join() waits.
    quit_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

void AudioStream::run(AudioOrigin origin, std::int64_t start_frame) {
  const auto ch = static_cast<std::size_t>(format_.channels);
  std::unique_ptr<AudioDecoder> decoder;
  try {
    decoder = std::make_unique<AudioDecoder>(origin, format_);
    if (start_frame > 0) decoder->seek(start_frame);
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    error_ = e.what();
    // Marking the end releases readers waiting for frames that will never come.
    decoder_ended_ = true;
    cv_.notify_all();
    return;
  }
  std::vector<float> chunk(kChunkFrames * ch);
  std::uint64_t served = 0;  // the seek generation the decoder is positioned for
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] {
      return quit_ || seek_generation_ != served || (!decoder_ended_ && free_frames() >= kChunkFrames);
    });
    if (quit_) return;
    if (seek_generation_ != served) {
      // Several seeks made in the meantime collapse into one, to the latest target. The continue
      // checks again for a seek that arrived while the lock was released.
      served = seek_generation_;
      const std::int64_t target = seek_target_;
      lock.unlock();
      decoder->seek(target);
      lock.lock();
      continue;
    }
    // Decoding runs without the lock, so readers can go on emptying the ring meanwhile.
    lock.unlock();
    const std::size_t got = decoder->read(chunk.data(), kChunkFrames);
    lock.lock();
    if (seek_generation_ != served || quit_) continue;  // decoded for a position nobody wants any more
    for (std::size_t done = 0; done < got;) {
      // The copy splits where the ring wraps. With capacity 8192, head 6000 and 1000 frames held,
      // the tail is 7000: a chunk of 4096 puts 1192 frames at the end and 2904 at the start.
      const std::size_t tail = (head_ + count_) % capacity_;
      const std::size_t n = std::min(got - done, capacity_ - tail);
      std::memcpy(ring_.data() + tail * ch, chunk.data() + done * ch, n * ch * sizeof(float));
      count_ += n;
      done += n;
    }
    if (got < kChunkFrames) decoder_ended_ = true;
    cv_.notify_all();
  }
}

std::size_t AudioStream::read(float* out, std::size_t frames, bool wait) {
  const auto ch = static_cast<std::size_t>(format_.channels);
  std::unique_lock lock(mutex_);
  std::size_t done = 0;
  while (done < frames) {
    if (count_ == 0) {
      if (!wait || decoder_ended_) break;
      cv_.wait(lock, [&] { return count_ > 0 || decoder_ended_ || quit_; });
      if (count_ == 0) break;
    }
    const std::size_t n = std::min({frames - done, count_, capacity_ - head_});
    std::memcpy(out + done * ch, ring_.data() + head_ * ch, n * ch * sizeof(float));
    head_ = (head_ + n) % capacity_;
    count_ -= n;
    done += n;
    // The freed room may be what the worker is waiting for.
    cv_.notify_all();
  }
  position_ += static_cast<std::int64_t>(done);
  return done;
}

std::size_t AudioStream::add_channel0(float* out, std::size_t skip, std::size_t frames, float gain, bool wait) const {
  const auto ch = static_cast<std::size_t>(format_.channels);
  skip = std::min(skip, capacity_);
  frames = std::min(frames, capacity_ - skip);
  std::unique_lock lock(mutex_);
  if (wait) cv_.wait(lock, [&] { return count_ >= skip + frames || decoder_ended_ || quit_; });
  if (count_ <= skip) return 0;
  const std::size_t n = std::min(frames, count_ - skip);
  // Frames are read in place and stay in the ring. With capacity 8192, head 8000, skip 100 and 500
  // frames available, reading starts at 8100: 92 frames up to the end, then 408 from the start.
  const std::size_t from = (head_ + skip) % capacity_;
  const std::size_t first = std::min(n, capacity_ - from);
  const float* ring = ring_.data();
  add_channel_zero(out, ring + from * ch, first, ch, gain);
  add_channel_zero(out + first, ring, n - first, ch, gain);
  return n;
}

void AudioStream::seek(std::int64_t frame) {
  {
    std::lock_guard lock(mutex_);
    frame = std::max<std::int64_t>(frame, 0);
    head_ = count_ = 0;
    position_ = frame;
    // After a failed open the worker has exited, so the end flag must stay set; clearing it would
    // leave a waiting read() blocked.
    if (!error_.empty()) return;
    seek_target_ = frame;
    ++seek_generation_;
    decoder_ended_ = false;
  }
  cv_.notify_all();
}

std::int64_t AudioStream::position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

bool AudioStream::ended() const {
  std::lock_guard lock(mutex_);
  // The decoder can be finished while decoded frames still wait to be read, so both conditions
  // count.
  return decoder_ended_ && count_ == 0;
}

std::string AudioStream::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace kestrava::audio
