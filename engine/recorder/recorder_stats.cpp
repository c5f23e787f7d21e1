#include "engine/recorder/recorder_stats.h"

#include <atomic>
#include <ctime>

namespace kestrava::recorder {

namespace {
std::atomic<std::int64_t> g_convert{0}, g_video{0}, g_audio{0}, g_commit{0};
}

RecorderStats recorder_stats() { return {g_convert.load(), g_video.load(), g_audio.load(), g_commit.load()}; }
void add_convert_time(std::int64_t ns) { g_convert += ns; }
void add_video_encode_time(std::int64_t ns) { g_video += ns; }
void add_audio_encode_time(std::int64_t ns) { g_audio += ns; }
void add_commit_wait(std::int64_t ns) { g_commit += ns; }

std::int64_t thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace kestrava::recorder
