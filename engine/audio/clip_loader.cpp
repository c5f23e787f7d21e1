#include "engine/audio/clip_loader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/audio/file_location.h"

namespace kestrava::audio {

namespace {

class LoaderThread {
 public:
  LoaderThread() : thread_([this] { run(); }) {}
  ~LoaderThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    cv_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (queue_.empty()) return;  // quitting with nothing left
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  std::thread thread_;
};

LoaderThread& loader() {
  static LoaderThread thread;
  return thread;
}

}  // namespace

void run_on_loader_thread(std::function<void()> work) { loader().post(std::move(work)); }

JobRef<ClipDataRef> load_clip_async(AudioOrigin origin, OutputFormat format, ClipLoadOptions options) {
  auto job = make_job<ClipDataRef>();
  run_on_loader_thread([job, origin = std::move(origin), format, options] {
    try {
      job->complete(load_clip(origin, format, options));
    } catch (const std::exception& e) {
      job->fail(e.what());
    }
  });
  return job;
}

JobRef<ClipDataRef> load_location_async(std::string location, OutputFormat format, ClipLoadOptions options) {
  auto job = make_job<ClipDataRef>();
  run_on_loader_thread([job, location = std::move(location), format, options] {
    try {
      job->complete(load_clip(AudioOrigin::file(local_path_from_location(location)), format, options));
    } catch (const std::exception& e) {
      job->fail("cannot load '" + location + "': " + e.what());
    }
  });
  return job;
}

}  // namespace kestrava::audio
