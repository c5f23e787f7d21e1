#pragma once
// Timing for the raster benchmarks on a busy machine: CPU time of the calling thread (what a frame
// costs, whatever else runs), wall time (for work split over threads), the load the figures were
// taken under, and two pieces of work timed alternately so that both see the same load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace kestrava::raster::bench {

enum class Clock { thread_cpu, wall };

inline double now_seconds(Clock c) {
  if (c == Clock::wall) return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

inline const char* clock_name(Clock c) { return c == Clock::wall ? "wall" : "CPU"; }

// The one-minute load average.
inline double load_average() {
  double l = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &l) != 1) l = -1;
    std::fclose(f);
  }
  return l;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Pair {
  double ours_ms = 0, reference_ms = 0;
};

// The median milliseconds of `ours` and `reference`, run alternately `rounds` times after one
// warm-up run each.
template <class A, class B>
Pair time_alternately(A&& ours, B&& reference, int rounds, Clock clock) {
  ours();
  reference();
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i) {
    double t0 = now_seconds(clock);
    ours();
    a.push_back((now_seconds(clock) - t0) * 1e3);
    t0 = now_seconds(clock);
    reference();
    b.push_back((now_seconds(clock) - t0) * 1e3);
  }
  return {median(a), median(b)};
}

}  // namespace kestrava::raster::bench
