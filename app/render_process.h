#pragma once
// A `kestrava render` in a process of its own, for the commands that run many (batch, worker): a
// render that fails or crashes takes only itself down. Its standard error and progress notes come
// through pipes of the caller's, kept bounded; its end, time and peak memory come back as values.
// Single-threaded: one caller owns a RenderProcess, polls its descriptors and reaps it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::app {

struct RenderProcess {
  pid_t pid = -1;
  int err_fd = -1, progress_fd = -1;  // -1 once at their end
  std::string err_text, progress_text;
  std::int64_t frames = 0, total = 0;  // the last progress report
  std::vector<std::string> warnings;
  std::chrono::steady_clock::time_point started{};

  bool output_open() const { return err_fd >= 0 || progress_fd >= 0; }
};

struct RenderEnd {
  bool succeeded = false;  // exit status 0
  std::string reason;      // why not, in the render's own words
  double seconds = 0;
  std::int64_t peak_bytes = 0;
};

// This program, to start its own `render`.
std::string this_executable();

// Starts `exe render WORDS --progress-fd 3 --quiet`, its standard input and output on /dev/null.
// It gets SIGTERM when the caller dies (and then leaves nothing at its output). False with errno.
bool start_render_process(RenderProcess& p, const std::string& exe, const std::vector<std::string>& words);

// Takes what is ready on `fd` (p's err_fd or progress_fd), closing it at its end.
void read_render_output(RenderProcess& p, int fd);

// Once its output is closed: how it ended (waiting for that when `wait`), else nothing yet.
std::optional<RenderEnd> reap_render_process(RenderProcess& p, bool wait);

}  // namespace kestrava::app
