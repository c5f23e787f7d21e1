#pragma once
// The recorder's bounded hand-off: converted frames waiting for the video encoder, audio blocks
// waiting for the audio encoder. Bounds keep memory flat however long the recording.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace kestrava::recorder {

// Two producers (frame commits with video, the audio input with samples) and two consumers (the
// video encoder's thread, the audio encoder's thread), each kind with its own budget so a full
// video side never holds up audio; each kind taken in arrival order.
template <class Video, class Audio>
class EncoderInbox {
 public:
  enum class Pop { item, ended, aborted };

  EncoderInbox(std::size_t max_video, std::size_t max_audio_weight)
      : max_video_(max_video), max_audio_(max_audio_weight) {}

  // Whether a video item would fit now; with `wait`, blocks until one does. False once ended or
  // aborted, or when full and !wait.
  bool await_video_room(bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) space_cv_.wait(lock, [&] { return aborted_ || video_ended_ || videos_.size() < max_video_; });
    return !aborted_ && !video_ended_ && videos_.size() < max_video_;
  }

  // Blocks while the video side is full. False once ended or aborted (`v` is then left as it was).
  bool push_video(Video& v) {
    std::unique_lock lock(mutex_);
    space_cv_.wait(lock, [&] { return aborted_ || video_ended_ || videos_.size() < max_video_; });
    if (aborted_ || video_ended_) return false;
    videos_.emplace_back(std::move(v));
    lock.unlock();
    video_cv_.notify_one();
    return true;
  }

  bool push_audio(Audio& a, std::size_t weight, bool wait) {
    std::unique_lock lock(mutex_);
    // An oversized block is let in alone rather than refused for ever.
    auto fits = [&] { return audio_weight_ == 0 || audio_weight_ + weight <= max_audio_; };
    if (wait) space_cv_.wait(lock, [&] { return aborted_ || audio_ended_ || fits(); });
    if (aborted_ || audio_ended_ || !fits()) return false;
    audio_weight_ += weight;
    audios_.emplace_back(std::move(a), weight);
    lock.unlock();
    audio_cv_.notify_one();
    return true;
  }

  void end_video() { end(video_ended_); }
  void end_audio() { end(audio_ended_); }

  // Block until an item of the kind is there; `ended` once that side has ended and was emptied.
  Pop pop_video(Video& v) {
    std::unique_lock lock(mutex_);
    video_cv_.wait(lock, [&] { return aborted_ || !videos_.empty() || video_ended_; });
    if (aborted_) return Pop::aborted;
    if (videos_.empty()) return Pop::ended;
    v = std::move(videos_.front());
    videos_.pop_front();
    lock.unlock();
    space_cv_.notify_all();
    return Pop::item;
  }

  Pop pop_audio(Audio& a) {
    std::unique_lock lock(mutex_);
    audio_cv_.wait(lock, [&] { return aborted_ || !audios_.empty() || audio_ended_; });
    if (aborted_) return Pop::aborted;
    if (audios_.empty()) return Pop::ended;
    a = std::move(audios_.front().first);
    audio_weight_ -= audios_.front().second;
    audios_.pop_front();
    lock.unlock();
    space_cv_.notify_all();
    return Pop::item;
  }

  void abort() {
    std::deque<Video> dropped_video;
    std::deque<std::pair<Audio, std::size_t>> dropped_audio;
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
      dropped_video.swap(videos_);
      dropped_audio.swap(audios_);
      audio_weight_ = 0;
    }
    notify_all();
  }

 private:
  void end(bool& flag) {
    {
      std::lock_guard lock(mutex_);
      flag = true;
    }
    notify_all();
  }
  void notify_all() {
    video_cv_.notify_all();
    audio_cv_.notify_all();
    space_cv_.notify_all();
  }

  std::size_t max_video_;
  std::size_t max_audio_;
  std::mutex mutex_;
  std::condition_variable video_cv_;
  std::condition_variable audio_cv_;
  std::condition_variable space_cv_;
  std::deque<Video> videos_;
  std::deque<std::pair<Audio, std::size_t>> audios_;  // with their weights
  std::size_t audio_weight_ = 0;
  bool video_ended_ = false;
  bool audio_ended_ = false;
  bool aborted_ = false;
};

}  // namespace kestrava::recorder
