#pragma once
// Asynchronous clip loads: opened, checked and (for short clips) decoded on a worker thread; the
// main thread polls or waits on the job. Loads run one after another in the order asked, on one
// loader thread that the engine object (engine/startup) starts and stops; at a stop, loads already
// asked for still run. Tools and tests that run no engine get one at their first load, stopped at exit.
#include <functional>
#include <string>

#include "common/async_job.h"
#include "engine/audio/clip_data.h"

namespace kestrava::audio {

JobRef<ClipDataRef> load_clip_async(AudioOrigin origin, OutputFormat format, ClipLoadOptions options = {});

// The web request loader for local files: the location's file taken as a clip. A failed load's
// error names the location, the file and the reason.
JobRef<ClipDataRef> load_location_async(std::string location, OutputFormat format, ClipLoadOptions options = {});

void start_clip_loader();
void stop_clip_loader();
bool clip_loader_running();

// Runs `work` on the loader thread after every load asked before it.
void run_on_loader_thread(std::function<void()> work);

}  // namespace kestrava::audio
