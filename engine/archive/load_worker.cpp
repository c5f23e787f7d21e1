#include "engine/archive/load_worker.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace kestrava::archive {
namespace {

class LoadWorker {
 public:
  LoadWorker() : thread_([this] { run(); }) {}
  ~LoadWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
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

LoadWorker& worker() {
  static LoadWorker w;
  return w;
}

}  // namespace

void post_load_work(std::function<void()> work) { worker().post(std::move(work)); }

void wait_for_load_work() {
  // Jobs run in order and each closure is destroyed before the next is taken.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ready = done->get_future();
  worker().post([done] { done->set_value(); });
  ready.wait();
}

}  // namespace kestrava::archive
