/*
 * Shows a render's progress and sums up where its time went. Progress writes a bar or occasional
 * lines to standard error and, independently, JSON lines to a descriptor; quiet silences only
 * standard error. Timings are snapshots of running counters, so print_timings needs one from
 * before and one from after the frames, and prints their difference divided by the frames recorded
 * between them.
 */
#include "app/render_progress.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "engine/raster/thread_pool.h"

namespace kestrava::app {
namespace {

std::int64_t process_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

Progress::Progress(bool quiet, int fd) : quiet_(quiet), tty_(::isatty(2)), fd_(fd) {}

void Progress::note(const std::string& text) {
  send({{"note", text}});
  if (quiet_) return;
  clear_bar();
  std::fprintf(stderr, "kestrava render: %s\n", text.c_str());
}

void Progress::update(std::int64_t frames, std::int64_t total, double elapsed) {
  send({{"frames", frames}, {"total", total}, {"seconds", elapsed}});
  if (quiet_) return;
  // For 150 of 600 frames after 5 s this gives 30 fps, 25 percent, 15 s left and 7 of the bar's 30
  // marks. Zero time, an unknown total or a count past the total gives zeros instead of a division
  // by zero or a negative time.
  const double fps = elapsed > 0 ? frames / elapsed : 0;
  const double fraction = total > 0 ? std::clamp(static_cast<double>(frames) / static_cast<double>(total), 0.0, 1.0) : 0;
  const double left = fps > 0 && total > frames ? static_cast<double>(total - frames) / fps : 0;
  const int percent = static_cast<int>(fraction * 100);
  if (tty_) {
    const int width = 30, filled = static_cast<int>(fraction * width);
    std::fprintf(stderr, "\r[%s%s] %3d%%  %lld/%lld frames  %5.1f fps  %3.0f s left ",
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), '.').c_str(), percent,
                 static_cast<long long>(frames), static_cast<long long>(total), fps, left);
    bar_shown_ = true;
  } else if (percent >= next_line_percent_) {
    std::fprintf(stderr, "recording: %d%%, %lld/%lld frames, %.1f fps, %.0f s left\n", percent,
                 static_cast<long long>(frames), static_cast<long long>(total), fps, left);
    // The next line waits for the following multiple of ten: after one at 37% it is due at 40%.
    // Starting from 0, the first update prints at once.
    next_line_percent_ = percent - percent % 10 + 10;
  }
}

void Progress::send(const nlohmann::json& line) {
  if (fd_ < 0) return;
  // Text that is not valid UTF-8, as a file name in a note may be, gets replacement characters;
  // the default handler would throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // A reader that went away is no reason to stop the render.
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
    // A write may take only part of the line, so the loop goes on from where it stopped. A failure
    // other than an interruption turns the JSON output off for good.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      fd_ = -1;
      return;
    }
    at += static_cast<std::size_t>(n);
  }
}

void Progress::clear_bar() {
  // Eighty blanks overwrite the bar, and the second return puts the next text at the start of the
  // line.
  if (bar_shown_) std::fprintf(stderr, "\r%80s\r", "");
  bar_shown_ = false;
}

Timings Timings::now() { return {engine::frame_stats(), recorder::recorder_stats(), raster::helper_cpu_ns(), process_cpu_ns()}; }

void print_timings(const Timings& a, const Timings& b, std::chrono::steady_clock::time_point command_start) {
  const std::int64_t n = b.frames.frames - a.frames.frames;
  // Also keeps ms below from dividing by zero.
  if (n <= 0) return;
  if (b.recorder.first_video_packet_ns > 0) {
    const std::int64_t start = std::chrono::duration_cast<std::chrono::nanoseconds>(command_start.time_since_epoch()).count();
    std::fprintf(stderr, "first encoded frame %.3f s after the command started\n",
                 static_cast<double>(b.recorder.first_video_packet_ns - start) / 1e9);
  }
  // Nanoseconds in all to milliseconds per frame: 6,000,000,000 over 300 frames is 20.
  auto ms = [&](std::int64_t ns) { return static_cast<double>(ns) / 1e6 / static_cast<double>(n); };
  const std::int64_t main_cpu = b.frames.main_cpu_ns - a.frames.main_cpu_ns;
  const std::int64_t render_cpu = b.frames.render_cpu_ns - a.frames.render_cpu_ns;
  const std::int64_t helpers = b.helpers_ns - a.helpers_ns;
  const std::int64_t convert = b.recorder.convert_ns - a.recorder.convert_ns;
  // The camera input converts each frame inside the render pass, on the main thread and the
  // recorder's own pool helpers: that share is conversion, not drawing.
  const std::int64_t convert_main = b.recorder.convert_caller_ns - a.recorder.convert_caller_ns;
  // Subtracted from the helpers' time below, so that conversion is not counted as drawing as well.
  const std::int64_t convert_helpers = b.recorder.convert_helper_ns - a.recorder.convert_helper_ns;
  const std::int64_t aac = b.recorder.audio_encode_ns - a.recorder.audio_encode_ns;
  // The base for the H.264 figure: with 100 ms in all, 30 on the main thread, 20 in helpers and 5
  // for AAC, 45 are left for encoding. Conversion is not subtracted again, being already within
  // the main and helper shares.
  const std::int64_t process = b.process_ns - a.process_ns;
  std::fprintf(stderr,
               "timings per frame over %lld frames: wall %.2f ms on the main thread (render %.2f, of which handing the "
               "frame to the recorder, converting it included, %.2f; audio mixing %.2f); CPU %.2f ms in all: render "
               "%.2f (main %.2f + helpers %.2f), colour conversion %.2f, H.264 encoding %.2f, AAC encoding %.2f, the "
               "rest of the main thread %.2f\n",
               static_cast<long long>(n), ms(b.frames.frame_ns - a.frames.frame_ns), ms(b.frames.render_ns - a.frames.render_ns),
               ms(b.recorder.commit_wait_ns - a.recorder.commit_wait_ns), ms(b.frames.audio_ns - a.frames.audio_ns),
               ms(process), ms(render_cpu - convert_main + helpers - convert_helpers), ms(render_cpu - convert_main),
               ms(helpers - convert_helpers), ms(convert), ms(process - main_cpu - helpers - aac), ms(aac),
               ms(main_cpu - render_cpu));
}

}  // namespace kestrava::app
