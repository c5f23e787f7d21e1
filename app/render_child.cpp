/*
 * Runs one render as a child process and watches it from a single loop that reads its output,
 * calls `tick` and enforces `stop` and the time limit. The child is reaped once its output has
 * closed, and its end is then turned into a RenderChildResult.
 */
#include "app/render_child.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "app/render_process.h"

namespace kestrava::app {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kGrace{10};

}  // namespace

RenderChildResult run_render_child(const std::vector<std::string>& words, int threads, std::chrono::seconds limit,
                                   const std::function<void()>& tick, const std::function<bool()>& stop) {
  RenderChildResult r;
  std::vector<std::string> args = words;
  args.insert(args.end(), {"--threads", std::to_string(threads)});
  RenderProcess p;
  if (!start_render_process(p, this_executable(), args)) {
    r.reason = "the render could not be started (" + std::string(std::strerror(errno)) + ")";
    return r;
  }
  r.started = true;
  bool asked_to_stop = false, over_time = false, killed = false;
  Clock::time_point asked{};
  while (p.output_open()) {
    pollfd fds[2];
    nfds_t n = 0;
    // A closed descriptor is left out. revents starts at 0, so a poll that fails reads nothing.
    for (int fd : {p.err_fd, p.progress_fd})
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    ::poll(fds, n, 500);
    for (nfds_t k = 0; k < n; ++k)
      if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) read_render_output(p, fds[k].fd);
    if (tick) tick();
    const bool stop_asked = stop && stop();
    // SIGTERM goes out once and the first cause stands; when both fall in one pass, `stop` wins.
    // With a 60 s limit, SIGKILL follows at about 70 s.
    if (!asked_to_stop && !over_time && (stop_asked || Clock::now() - p.started >= limit)) {
      (stop_asked ? asked_to_stop : over_time) = true;
      asked = Clock::now();
      ::kill(p.pid, SIGTERM);
    }
    // A render that hangs may not hear SIGTERM either.
    if ((asked_to_stop || over_time) && !killed && Clock::now() - asked >= kGrace) {
      killed = true;
      ::kill(p.pid, SIGKILL);
    }
  }
  const std::optional<RenderEnd> end = reap_render_process(p, true);
  r.frames = p.frames;
  r.warnings = p.warnings;
  if (!end) {
    r.reason = "the render's end cannot be known (" + std::string(std::strerror(errno)) + ")";
    return r;
  }
  r.seconds = end->seconds;
  r.peak_bytes = end->peak_bytes;
  r.succeeded = end->succeeded;
  r.reason = end->reason;
  // A render that still finishes after SIGTERM counts as succeeded, neither stopped nor timed out.
  r.stopped = asked_to_stop && !r.succeeded;
  r.timed_out = over_time && !r.succeeded;
  return r;
}

}  // namespace kestrava::app
