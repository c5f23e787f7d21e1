#include "engine/audio/clip_loader.h"

#include "engine/audio/file_location.h"
#include "engine/jobs/serial_worker.h"

namespace kestrava::audio {

namespace {

jobs::SerialWorker& loader() {
  // At exit, loads already asked for still run: their jobs are completed, not left hanging.
  static jobs::SerialWorker worker("Clip loader", jobs::PendingJobs::Drain);
  return worker;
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
