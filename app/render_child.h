#pragma once
// One `kestrava render` in a process of its own, for the render workers: a render that fails or
// crashes takes only itself down, and its errors, progress notes and peak memory come back as values.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrava::app {

struct RenderChildResult {
  bool started = false;
  bool succeeded = false;  // exit status 0
  bool stopped = false;    // ended by `stop` (SIGTERM to the render, which then leaves nothing)
  bool timed_out = false;  // ended for running longer than its limit
  std::string reason;      // why it failed, in the render's own words
  std::vector<std::string> warnings;
  std::int64_t frames = 0;  // the last progress report
  double seconds = 0;
  std::int64_t peak_bytes = 0;
};

// Runs this executable's `render` with `words` (after "render") and `threads` threads. While it
// runs, `tick` is called about every half second; once `stop` returns true, or the render has run
// for `limit`, it is asked to stop (SIGTERM), and killed when it has not ended 10 s later. The
// render ends with its caller: it gets SIGTERM when this process dies.
RenderChildResult run_render_child(const std::vector<std::string>& words, int threads, std::chrono::seconds limit,
                                   const std::function<void()>& tick, const std::function<bool()>& stop);

}  // namespace kestrava::app
