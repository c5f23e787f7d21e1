/*
 * Threads add their times to process-wide atomic totals without a lock, and a snapshot copies them
 * out; nothing resets them, so timing one stretch means subtracting two snapshots.
 */
#include "engine/recorder/recorder_stats.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace kestrava::recorder {

namespace {
std::atomic<std::int64_t> g_caller{0}, g_helper{0}, g_video{0}, g_audio{0}, g_commit{0}, g_first_video{0};
}

RecorderStats recorder_stats() {
  RecorderStats s;
  s.convert_caller_ns = g_caller.load();
  s.convert_helper_ns = g_helper.load();
  // Summed from the copies just read, so the total matches its parts even while other threads keep
  // adding.
  s.convert_ns = s.convert_caller_ns + s.convert_helper_ns;
  s.video_encode_ns = g_video.load();
  s.audio_encode_ns = g_audio.load();
  s.commit_wait_ns = g_commit.load();
  s.first_video_packet_ns = g_first_video.load();
  return s;
}
void add_convert_time(std::int64_t caller_ns, std::int64_t helper_ns) {
  g_caller += caller_ns;
  g_helper += helper_ns;
}
void add_video_encode_time(std::int64_t ns) { g_video += ns; }
void add_audio_encode_time(std::int64_t ns) { g_audio += ns; }
void add_commit_wait(std::int64_t ns) { g_commit += ns; }
void note_video_packet() {
  if (g_first_video.load(std::memory_order_relaxed) != 0) return;
  std::int64_t none = 0;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // Succeeds only while the value is still 0, so when two threads both pass the early check, one
  // time is kept and never overwritten.
  g_first_video.compare_exchange_strong(none, now);
}

std::int64_t thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Widened before multiplying, so a 32-bit time_t cannot overflow: 3 s and 5 ns give 3000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace kestrava::recorder
