#pragma once
// What a render worker tells its monitoring: counters kept by the worker's threads and served as
// Prometheus text (https://prometheus.io/docs/instrumenting/exposition_formats/) on --metrics-port.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kestrava::app {

struct WorkerCounters {
  std::atomic<std::int64_t> done{0};         // videos this worker completed
  std::atomic<std::int64_t> failed{0};       // failed tries (a job may fail more than once)
  std::atomic<std::int64_t> dead{0};         // jobs this worker set aside in the dead-letter stream
  std::atomic<std::int64_t> duplicates{0};   // deliveries of jobs completed already: no render
  std::atomic<std::int64_t> running{0};
  std::atomic<std::int64_t> video_millis{0};  // render time of the completed videos
  std::atomic<std::int64_t> queue_lag{-1};    // entries not yet read by the group; -1 unknown
  std::atomic<std::int64_t> queue_pending{-1};  // read, not yet acknowledged; -1 unknown
  std::atomic<std::int64_t> redis_up{0};
};

// The counters in Prometheus' text format, each with its HELP and TYPE lines.
std::string metrics_text(const WorkerCounters& c);

// Serves metrics_text on every GET to `port` (all addresses) from a thread of its own until
// destroyed. Throws std::runtime_error when the port cannot be taken.
class MetricsServer {
 public:
  MetricsServer(int port, const WorkerCounters& counters);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrava::app
