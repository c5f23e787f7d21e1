#pragma once
// The recorder's bounded hand-off: converted frames and audio blocks waiting for the encoder.
// Bounds keep memory flat however long the recording.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <variant>

namespace kestrava::recorder {

// Two producers (frame commits with video, the audio input with samples) and one consumer, each
// kind with its own budget so a full video side never holds up audio; taken in arrival order.
template <class Video, class Audio>
class EncoderInbox {
 public:
  struct End {};
  using Item = std::variant<End, Video, Audio>;

  EncoderInbox(std::size_t max_video, std::size_t max_audio_weight)
      : max_video_(max_video), max_audio_(max_audio_weight) {}

  // Whether a video item would fit now; with `wait`, blocks until one does. False once ended or
  // aborted, or when full and !wait.
  bool await_video_room(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) space_cv_.wait(lock, [&] { return aborted_ || video_ended_ || videos_ < max_video_; });
    return !aborted_ && !video_ended_ && videos_ < max_video_;
  }

  // Blocks while the video side is full. False once ended or aborted (`v` is then left as it was).
  bool push_video(Video& v) {
    std::unique_lock lock(mutex_);
    space_cv_.wait(lock, [&] { return aborted_ || video_ended_ || videos_ < max_video_; });
    if (aborted_ || video_ended_) return false;
    ++videos_;
    items_.emplace_back(std::move(v));
    lock.unlock();
    ready_cv_.notify_one();
    return true;
  }

  bool push_audio(Audio& a, std::size_t weight, bool wait) {
    std::unique_lock lock(mutex_);
    // An oversized block is let in alone rather than refused for ever.
    auto fits = [&] { return audio_weight_ == 0 || audio_weight_ + weight <= max_audio_; };
    if (wait) space_cv_.wait(lock, [&] { return aborted_ || audio_ended_ || fits(); });
    if (aborted_ || audio_ended_ || !fits()) return false;
    audio_weight_ += weight;
    items_.emplace_back(std::move(a));
    weights_.push_back(weight);
    lock.unlock();
    ready_cv_.notify_one();
    return true;
  }

  void end_video() { end(video_ended_); }
  void end_audio() { end(audio_ended_); }

  // Blocks. Gives End once both sides have ended and everything was taken; false when aborted.
  bool pop(Item& item) {
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [&] { return aborted_ || !items_.empty() || (video_ended_ && audio_ended_); });
    if (aborted_) return false;
    if (items_.empty()) {
      item = End{};
      return true;
    }
    item = std::move(items_.front());
    items_.pop_front();
    if (std::holds_alternative<Video>(item)) {
      --videos_;
    } else {
      audio_weight_ -= weights_.front();
      weights_.pop_front();
    }
    lock.unlock();
    space_cv_.notify_all();
    return true;
  }

  void abort() {
    std::deque<Item> dropped;
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
      dropped.swap(items_);
    }
    ready_cv_.notify_all();
    space_cv_.notify_all();
  }

 private:
  void end(bool& flag) {
    {
      std::lock_guard lock(mutex_);
      flag = true;
    }
    ready_cv_.notify_all();
    space_cv_.notify_all();
  }

  std::size_t max_video_;
  std::size_t max_audio_;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  std::condition_variable space_cv_;
  std::deque<Item> items_;
  std::deque<std::size_t> weights_;  // audio items' weights, in order
  std::size_t videos_ = 0;
  std::size_t audio_weight_ = 0;
  bool video_ended_ = false;
  bool audio_ended_ = false;
  bool aborted_ = false;
};

}  // namespace kestrava::recorder
