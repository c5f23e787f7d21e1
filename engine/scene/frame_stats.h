#pragma once
// Where the main thread's time goes, summed over the run's frames (the export benchmark and
// `kestrava render --timings` print it per frame).
#include <cstdint>

namespace kestrava::engine {

struct FrameStats {
  std::int64_t frames = 0;
  std::int64_t frame_ns = 0;   // whole frames
  std::int64_t audio_ns = 0;   // the audio pass: mixing and the recorder's audio input
  std::int64_t render_ns = 0;  // the render pass: cameras, effects and the recorder's camera input
  std::int64_t main_cpu_ns = 0;    // CPU time of the main thread in whole frames
  std::int64_t render_cpu_ns = 0;  // of which in the render pass
};

FrameStats frame_stats();

}  // namespace kestrava::engine
