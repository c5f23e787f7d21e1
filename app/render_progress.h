#pragma once
// `kestrava render`'s progress display on standard error, and where the recorded frames' time went
// (--timings).
#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/recorder/recorder_stats.h"
#include "engine/scene/frame_stats.h"

namespace kestrava::app {

// Progress on standard error: a bar redrawn in place on a terminal, plain lines otherwise.
// With a descriptor (--progress-fd), the same as JSON lines for a program driving the render.
class Progress {
 public:
  explicit Progress(bool quiet, int fd = -1);
  void note(const std::string& text);
  void update(std::int64_t frames, std::int64_t total, double elapsed);
  void done() { clear_bar(); }

 private:
  void send(const nlohmann::json& line);
  void clear_bar();
  bool quiet_, tty_;
  int fd_;
  bool bar_shown_ = false;
  int next_line_percent_ = 0;
};

// Where the time of the recorded frames went: wall time on the main thread, CPU time elsewhere.
// H.264 encoding runs on the encoder's own threads: it is the process's CPU time less every other part.
struct Timings {
  engine::FrameStats frames;
  recorder::RecorderStats recorder;
  std::int64_t helpers_ns = 0, process_ns = 0;
  static Timings now();
};

// Also when the first frame was encoded, counted from `command_start`.
void print_timings(const Timings& a, const Timings& b, std::chrono::steady_clock::time_point command_start);

}  // namespace kestrava::app
