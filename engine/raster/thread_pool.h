#pragma once
// A small fixed pool of threads that splits work by bands of rows. The caller's thread takes bands
// too. Results never depend on the thread count: a band's work is a pure function of its rows.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrava::raster {

class ThreadPool {
 public:
  // threads: how many threads work in all (the caller included); at least 1.
  explicit ThreadPool(int threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int thread_count() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls fn(row_begin, row_end) for bands covering [0, rows) and returns when all are done.
  // One call at a time; a call made from inside a band runs inline on that thread.
  void run_bands(int rows, const std::function<void(int, int)>& fn);

  // CPU time this pool's helper threads (not the callers) have spent on bands. A helper adds its
  // share once it has finished, which may be just after run_bands returns.
  std::int64_t helpers_cpu_ns() const { return helpers_cpu_ns_.load(); }

 private:
  void worker_loop();
  void take_bands();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, int)>* job_ = nullptr;
  int rows_ = 0, band_rows_ = 0, band_count_ = 0, next_band_ = 0, bands_done_ = 0;
  unsigned generation_ = 0;
  bool stopping_ = false;
  std::atomic<std::int64_t> helpers_cpu_ns_{0};
};

// The cores this process may run on: its CPU affinity, which taskset and container limits narrow
// (the hardware's count only when the affinity cannot be read). At least 1.
int usable_core_count();

// How many threads the engine's render pool has: the KESTRAVA_RENDER_THREADS environment variable
// (1 to 64), else the usable cores (at most 8).
int default_thread_count();

// CPU time the pools' helper threads (not the callers) have spent on bands, summed over the process.
std::int64_t helper_cpu_ns();

}  // namespace kestrava::raster
