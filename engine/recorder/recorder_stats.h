#pragma once
// Where the recorders' threads spend their time, summed over every recording of the process (the
// export benchmark and `kestrava render --timings` print it per frame). CPU time of the threads.
#include <cstdint>

namespace kestrava::recorder {

struct RecorderStats {
  std::int64_t convert_ns = 0;       // RGBA to yuv420p, in all
  std::int64_t convert_caller_ns = 0;  // of which on the committing threads (inside their render pass)
  std::int64_t convert_helper_ns = 0;  // and on the recorders' conversion pool helpers
  std::int64_t video_encode_ns = 0;  // H.264 encoding and writing
  std::int64_t audio_encode_ns = 0;  // AAC encoding and writing
  std::int64_t commit_wait_ns = 0;   // the camera input handing frames over, waiting for room included (wall time)
  // When the process's first H.264 packet came out of the encoder: steady clock, nanoseconds since
  // its epoch (std::chrono::steady_clock); 0: none yet.
  std::int64_t first_video_packet_ns = 0;
};

RecorderStats recorder_stats();
// CPU time converting: on the committing thread, and on the conversion pool's helpers.
void add_convert_time(std::int64_t caller_ns, std::int64_t helper_ns);
void add_video_encode_time(std::int64_t ns);
void add_audio_encode_time(std::int64_t ns);
void add_commit_wait(std::int64_t ns);
// Notes an H.264 packet coming out now (only the first counts).
void note_video_packet();
// CPU time of the calling thread so far.
std::int64_t thread_cpu_ns();

}  // namespace kestrava::recorder
