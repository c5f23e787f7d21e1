#pragma once
// The Redis names a render queue is made of, all from its job stream's name, so that workers and
// `kestrava submit` agree on them.
#include <string>

namespace kestrava::app {

inline constexpr const char* kDefaultJobStream = "kestrava:jobs";
inline constexpr const char* kDefaultWorkerGroup = "kestrava-workers";

struct QueueNames {
  std::string jobs;     // the jobs (XADD by submit, XREADGROUP by the workers)
  std::string results;  // one entry per job: done or failed
  std::string dead;     // jobs set aside, with the reason
  std::string done_prefix;  // + job id: the key saying that job is complete
};

inline QueueNames queue_names(const std::string& stream) {
  return {stream, stream + ":results", stream + ":dead", stream + ":done:"};
}

}  // namespace kestrava::app
