// platform/host_call.h: the sinks of host calls, process-wide like the bridge itself.
#include <map>
#include <mutex>

#include "platform/host_call.h"

namespace kestrava::host_call {
namespace {

struct Sinks {
  std::recursive_mutex mutex;  // a sink may add or remove sinks while it runs
  std::map<int, Sink> sinks;
  int next = 1;
};

Sinks& sinks() {
  static Sinks s;
  return s;
}

}  // namespace

int add_sink(Sink sink) {
  Sinks& s = sinks();
  std::lock_guard lock(s.mutex);
  const int h = s.next++;
  s.sinks.emplace(h, std::move(sink));
  return h;
}

void remove_sink(int handle) {
  Sinks& s = sinks();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(handle);
}

void hand_over(const Call& call) {
  Sinks& s = sinks();
  std::lock_guard lock(s.mutex);
  const std::map<int, Sink> now = s.sinks;
  for (const auto& [h, sink] : now) sink(call);
}

}  // namespace kestrava::host_call
