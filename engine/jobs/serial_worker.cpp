/*
 * One thread takes closures from a queue under a mutex and runs them with the mutex released, so a
 * job may itself call post. Stopping only sets a flag and wakes the thread; the destructor then
 * joins, so a worker must not be destroyed from one of its own jobs.
 */
#include "engine/jobs/serial_worker.h"

#include <exception>
#include <utility>

#include "common/log.h"

namespace kestrava::jobs {

SerialWorker::SerialWorker(std::string name, PendingJobs on_shutdown)
    : name_(std::move(name)), on_shutdown_(on_shutdown), thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  stop();
  thread_.join();
}

void SerialWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void SerialWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_ && !(stopping_ && on_shutdown_ == PendingJobs::Drop)) {
      queue_.push_back(std::move(job));
      job = nullptr;
    }
  }
  wake_.notify_all();
  // A refused job is let go here, outside the lock: its closure may post or lock in turn.
}

void SerialWorker::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue after the wait means stopping_ is set, so a draining worker leaves only
      // once nothing is queued.
      if (queue_.empty() || (stopping_ && on_shutdown_ == PendingJobs::Drop)) break;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    run_one(job);
  }
  // Declared outside the locked block so leftover closures are destroyed after the mutex is
  // released; one whose destructor calls post would otherwise deadlock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
}

void SerialWorker::run_one(const std::function<void()>& job) const {
  try {
    job();
  } catch (const std::exception& e) {
    engine_log::write(name_ + " job failed: " + e.what());
  } catch (...) {
    engine_log::write(name_ + " job failed");
  }
}

}  // namespace kestrava::jobs
