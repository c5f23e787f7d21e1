/*
 * Holds a one-shot result under one mutex: complete() or fail() sets the outcome together with
 * done_, then wakes the threads in wait(), so a caller that has seen is_done() return true reads
 * the final path or error.
 */
#include "engine/recorder/recording_job.h"

namespace kestrava::recorder {

bool FinishJob::is_done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

bool FinishJob::succeeded() const {
  std::lock_guard lock(mutex_);
  // False while the job still runs as well as after fail(); is_done() tells the two apart.
  return done_ && ok_;
}

std::string FinishJob::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

std::string FinishJob::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void FinishJob::wait() const {
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [&] { return done_; });
}

void FinishJob::complete(std::string path) {
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    ok_ = true;
    path_ = std::move(path);
  }
  done_cv_.notify_all();
}

void FinishJob::fail(std::string error) {
  {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    error_ = std::move(error);
  }
  done_cv_.notify_all();
}

}  // namespace kestrava::recorder
