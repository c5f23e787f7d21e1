#pragma once
// A thread of its own that runs jobs one at a time, in the order they were posted, so the caller
// (the main thread, drawing frames) never waits on them. Each job's closure is let go before the
// next job runs, so whatever it captured is released in order too.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrava::jobs {

// What shutting down does with the jobs still waiting. The job in hand always runs to its end.
enum class PendingJobs {
  Drain,  // they run, and so do jobs they post while the worker drains
  Drop,   // they are let go unrun, and so is anything posted later
};

class SerialWorker {
 public:
  // `name` starts the log line of a job that throws ("Clip loader job failed: ...").
  SerialWorker(std::string name, PendingJobs on_shutdown);
  // Stops, then waits for the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // A job that throws is logged and the worker goes on with the next.
  void post(std::function<void()> job);
  // Begins shutting down and returns at once; the destructor waits.
  void stop();

 private:
  void run();
  void run_one(const std::function<void()>& job) const;

  const std::string name_;
  const PendingJobs on_shutdown_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  bool closed_ = false;  // the thread has taken its last job
  std::thread thread_;   // last: starts once the rest is ready
};

}  // namespace kestrava::jobs
