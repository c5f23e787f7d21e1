#pragma once
// `kestrava render`'s progress display on standard error, and where the recorded frames' time went
// (--timings).
#include <cstdint>
#include <string>

#include "engine/recorder/recorder_stats.h"
#include "engine/scene/frame_stats.h"

namespace kestrava::app {

// Progress on standard error: a bar redrawn in place on a terminal, plain lines otherwise.
class Progress {
 public:
  Progress(bool quiet);
  void note(const std::string& text);
  void update(std::int64_t frames, std::int64_t total, double elapsed);
  void done() { clear_bar(); }

 private:
  void clear_bar();
  bool quiet_, tty_;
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

void print_timings(const Timings& a, const Timings& b);

}  // namespace kestrava::app
