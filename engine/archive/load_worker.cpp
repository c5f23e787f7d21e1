#include "engine/archive/load_worker.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/archive/asset_decoders.h"
#include "engine/archive/loaded_resources.h"
#include "platform/shaders.h"
#include "platform/theme_package.h"

namespace kestrava::archive {
namespace {

class LoadWorker {
 public:
  LoadWorker() : thread_([this] { run(); }) {}
  ~LoadWorker() { stop(); }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

struct Slot {
  std::mutex mutex;
  std::unique_ptr<LoadWorker> worker;
};

// What jobs reach is made before the slot, so that at exit it is destroyed after the worker stopped.
void make_what_jobs_use() {
  (void)loaded_resource_count();
  (void)find_asset_decoder("");
  (void)shader_platform();
  (void)load_builtin_resource("");
}

Slot& slot() {
  static const bool made = (make_what_jobs_use(), true);
  (void)made;
  static Slot s;
  return s;
}

}  // namespace

void start_load_worker() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.worker) s.worker = std::make_unique<LoadWorker>();
}

void stop_load_worker() {
  Slot& s = slot();
  LoadWorker* w;
  {
    std::lock_guard lock(s.mutex);
    w = s.worker.get();
  }
  if (!w) return;
  // Joined outside the lock: the job in hand may still post (into the stopping queue).
  w->stop();
  std::lock_guard lock(s.mutex);
  s.worker.reset();
}

bool load_worker_running() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  return s.worker != nullptr;
}

void post_load_work(std::function<void()> work) {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.worker) s.worker = std::make_unique<LoadWorker>();
  s.worker->post(std::move(work));
}

void wait_for_load_work() {
  // Jobs run in order and each closure is destroyed before the next is taken.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ready = done->get_future();
  post_load_work([done] { done->set_value(); });
  ready.wait();
}

}  // namespace kestrava::archive
