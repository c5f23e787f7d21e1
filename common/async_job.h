#pragma once
// An asynchronous job: work done elsewhere (a worker thread, the encoder) whose result is picked
// up on the main thread between frames. Frame routines wait on it with `co_await job`.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kestrava {

template <class T>
class Job {
 public:
  bool is_done() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  // Blocks until done; fixed-step runs use it so a job finishes at the same frame every run.
  void wait() const {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_; });
  }
  bool succeeded() const {
    std::lock_guard lock(mutex_);
    return done_ && value_.has_value();
  }
  // Empty until done, and when the job failed.
  std::optional<T> result() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  std::string error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

  void complete(T value) {
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      value_ = std::move(value);
      done_ = true;
    }
    cv_.notify_all();
  }
  void fail(std::string error) {
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      error_ = std::move(error);
      done_ = true;
    }
    cv_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool done_ = false;
  std::optional<T> value_;
  std::string error_;
};

template <class T>
using JobRef = std::shared_ptr<Job<T>>;

template <class T>
JobRef<T> make_job() {
  return std::make_shared<Job<T>>();
}

}  // namespace kestrava
