// platform/capture_report.h: the listeners of capture reports, process-wide like the recorder.
#include <map>
#include <mutex>

#include "platform/capture_report.h"

namespace kestrava::capture_report {
namespace {

struct Listeners {
  std::recursive_mutex mutex;  // a listener may add or remove listeners while it runs
  std::map<int, Listener> listeners;
  int next = 1;
};

Listeners& listeners() {
  static Listeners l;
  return l;
}

}  // namespace

int add_listener(Listener listener) {
  Listeners& l = listeners();
  std::lock_guard lock(l.mutex);
  const int h = l.next++;
  l.listeners.emplace(h, std::move(listener));
  return h;
}

void remove_listener(int handle) {
  Listeners& l = listeners();
  std::lock_guard lock(l.mutex);
  l.listeners.erase(handle);
}

void report(const Report& r) {
  Listeners& l = listeners();
  std::lock_guard lock(l.mutex);
  const std::map<int, Listener> now = l.listeners;
  for (const auto& [h, listener] : now) listener(r);
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::start_failed:
      return "start";
    case Kind::stop_failed:
      return "stop";
    case Kind::kept_elsewhere:
      return "kept elsewhere";
  }
  return "stop";
}

}  // namespace kestrava::capture_report
