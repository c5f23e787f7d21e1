#include "engine/archive/load_worker.h"

#include <future>
#include <memory>

#include "engine/jobs/serial_worker.h"

namespace kestrava::archive {
namespace {

jobs::SerialWorker& worker() {
  // At exit, loads still waiting are dropped: nobody is left to take their packages.
  static jobs::SerialWorker w("Package loader", jobs::PendingJobs::Drop);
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
