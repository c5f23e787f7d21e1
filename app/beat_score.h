#pragma once
// Beats scored against known kick times, in the frames a video shows them: the kick belongs to the
// frame on screen while it starts (frame floor(t x fps)), and a beat raised in frame n changes the
// picture from frame n + 1 on (the beat routine's first step writes its start value).
#include <cstdint>
#include <string>
#include <vector>

namespace kestrava::app {

struct KickScore {
  int kicks = 0;
  int hits = 0;     // the picture changes within one frame of the kick's frame
  int early = 0;    // of the hits: a frame before the kick's frame
  int on_time = 0;  //               in it
  int late = 0;     //               a frame after it
  int beats = 0;
  int spurious = 0;           // beats away from every kick's sound (a frame before it to 250 ms after)
  double median_lag_ms = 0;   // kick to the start of the first frame showing its beat, over the hits
};

// `beat`: one flag a frame, where a synchronizer raised a beat. `kicks`: seconds, any order.
KickScore score_kicks(const std::vector<std::uint8_t>& beat, std::vector<double> kicks, double fps);

// Kick times from a file of one time in seconds a line (blank lines and lines starting with # are
// skipped). Throws std::runtime_error naming the file and the line that is not a time.
std::vector<double> read_kick_times(const std::string& path);

}  // namespace kestrava::app
