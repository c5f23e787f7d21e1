#pragma once
// Frame time and the global time scale. The engine's frame loop writes these at the start of every
// frame; everything else reads them. Main thread only.
#include <cstdint>

namespace kestrava {

struct FrameTime {
  float delta = 0;           // scaled seconds since the previous frame: step x time scale
  float unscaled_delta = 0;  // seconds since the previous frame
  double time = 0;           // scaled seconds since the run started
  double unscaled_time = 0;
  float time_scale = 1;      // 0 stops animations, timed waits and everything scaled
  std::int64_t frame_count = 0;
};

FrameTime& frame_time();

namespace time {
inline float delta() { return frame_time().delta; }
inline float unscaled_delta() { return frame_time().unscaled_delta; }
inline float scale() { return frame_time().time_scale; }
inline void set_scale(float s) { frame_time().time_scale = s < 0 ? 0 : s; }
inline double now() { return frame_time().time; }
inline std::int64_t frame_count() { return frame_time().frame_count; }
}  // namespace time

}  // namespace kestrava
