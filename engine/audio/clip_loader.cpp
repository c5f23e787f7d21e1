/*
 * Queues clip loads on one worker thread and hands each caller a job that ends in a clip or an
 * error text. The worker sits in a mutex-guarded slot; it is made by start_clip_loader or by the
 * first post, and taken out by stop_clip_loader.
 */
#include "engine/audio/clip_loader.h"

#include <memory>
#include <mutex>

#include "engine/audio/file_location.h"
#include "engine/jobs/serial_worker.h"

namespace kestrava::audio {

namespace {

struct Slot {
  std::mutex mutex;
  std::unique_ptr<jobs::SerialWorker> worker;
};

Slot& slot() {
  static Slot s;
  return s;
}

// At a stop, loads already asked for still run: their jobs are completed, not left hanging.
std::unique_ptr<jobs::SerialWorker> make_worker() {
  return std::make_unique<jobs::SerialWorker>("Clip loader", jobs::PendingJobs::Drain);
}

}  // namespace

void start_clip_loader() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.worker) s.worker = make_worker();
}

void stop_clip_loader() {
  Slot& s = slot();
  std::unique_ptr<jobs::SerialWorker> w;
  {
    std::lock_guard lock(s.mutex);
    // The slot is empty from here on: clip_loader_running() returns false, and a later post makes
    // a new worker.
    w = std::move(s.worker);
  }
  // Joined outside the lock: a draining job may still post (into the draining queue).
  w.reset();
}

bool clip_loader_running() {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  return s.worker != nullptr;
}

void run_on_loader_thread(std::function<void()> work) {
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.worker) s.worker = make_worker();
  // Posted under the lock, so a stop on another thread cannot take the worker between the check
  // and the post.
  s.worker->post(std::move(work));
}

JobRef<ClipDataRef> load_clip_async(AudioOrigin origin, OutputFormat format, ClipLoadOptions options) {
  auto job = make_job<ClipDataRef>();
  // The lambda owns copies of all it needs, as it runs after this call has returned. Exceptions
  // end in job->fail and do not reach the worker.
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
      // The location is resolved inside the try, so a bad one fails the job instead of throwing at
      // the caller.
      job->complete(load_clip(AudioOrigin::file(local_path_from_location(location)), format, options));
    } catch (const std::exception& e) {
      job->fail("cannot load '" + location + "': " + e.what());
    }
  });
  return job;
}

}  // namespace kestrava::audio
