// platform/failure_report.h: the listeners of the core's failure reports, process-wide like the
// error sink they come from.
#include <map>
#include <mutex>

#include "platform/failure_report.h"

namespace kestrava::failure_report {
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

}  // namespace kestrava::failure_report
