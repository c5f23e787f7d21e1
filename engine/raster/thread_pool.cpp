#include "engine/raster/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <string>

namespace kestrava::raster {

namespace {
// Set while a thread runs a band: work started from inside a band runs inline instead of
// re-entering the pool (which would wait on itself).
thread_local bool in_band = false;
}  // namespace

ThreadPool::ThreadPool(int threads) {
  threads = std::max(1, threads);
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { worker_loop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void ThreadPool::take_bands() {
  for (;;) {
    int band;
    const std::function<void(int, int)>* job;
    {
      std::lock_guard lock(mutex_);
      if (!job_ || next_band_ >= band_count_) return;
      band = next_band_++;
      job = job_;
    }
    const int y0 = band * band_rows_, y1 = std::min(rows_, y0 + band_rows_);
    in_band = true;
    (*job)(y0, y1);
    in_band = false;
    std::lock_guard lock(mutex_);
    if (++bands_done_ == band_count_) done_.notify_all();
  }
}

namespace {
std::atomic<std::int64_t> g_helper_cpu_ns{0};

std::int64_t thread_cpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

std::int64_t helper_cpu_ns() { return g_helper_cpu_ns.load(); }

void ThreadPool::worker_loop() {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    const std::int64_t t0 = thread_cpu();
    take_bands();
    const std::int64_t spent = thread_cpu() - t0;
    g_helper_cpu_ns += spent;
    helpers_cpu_ns_ += spent;
  }
}

void ThreadPool::run_bands(int rows, const std::function<void(int, int)>& fn) {
  if (rows <= 0) return;
  if (workers_.empty() || in_band) {
    fn(0, rows);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // A few bands per thread balance uneven rows; bands stay tall enough to keep rows in cache.
    const int wanted = thread_count() * 4;
    band_rows_ = std::max(16, (rows + wanted - 1) / wanted);
    band_count_ = (rows + band_rows_ - 1) / band_rows_;
    rows_ = rows;
    next_band_ = 0;
    bands_done_ = 0;
    job_ = &fn;
    ++generation_;
  }
  wake_.notify_all();
  take_bands();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return bands_done_ == band_count_; });
  job_ = nullptr;
}

int default_thread_count() {
  if (const char* v = std::getenv("KESTRAVA_RENDER_THREADS")) {
    const int n = std::atoi(v);
    if (n >= 1 && n <= 64) return n;
  }
  return std::min(usable_core_count(), 8);
}

int usable_core_count() {
  // Machines with more CPUs than a fixed cpu_set_t holds need a bigger set: grow until it fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    CPU_ZERO_S(size, set);
    const int rc = sched_getaffinity(0, size, set);
    const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0) return std::max(count, 1);
    if (errno != EINVAL) break;
  }
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace kestrava::raster
