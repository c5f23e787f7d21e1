#include "engine/archive/load_worker.h"

#include <future>
#include <memory>
#include <mutex>

#include "engine/archive/asset_decoders.h"
#include "engine/archive/loaded_resources.h"
#include "engine/jobs/serial_worker.h"
#include "platform/shaders.h"
#include "platform/theme_package.h"

namespace kestrava::archive {
namespace {

struct Slot {
  std::mutex mutex;
  std::unique_ptr<jobs::SerialWorker> worker;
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

// Loads still waiting at a stop are dropped: nobody is left to take their packages.
std::unique_ptr<jobs::SerialWorker> make_worker() {
  return std::make_unique<jobs::SerialWorker>("Package loader", jobs::PendingJobs::Drop);
}

}  // namespace

void start_load_worker() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.worker) s.worker = make_worker();
}

void stop_load_worker() {
  Slot& s = slot();
  std::unique_ptr<jobs::SerialWorker> w;
  {
    std::lock_guard lock(s.mutex);
    w = std::move(s.worker);
  }
  // Joined outside the lock: the job in hand may still post (into the stopping queue).
  w.reset();
}

bool load_worker_running() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  return s.worker != nullptr;
}

void post_load_work(std::function<void()> work) {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.worker) s.worker = make_worker();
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
