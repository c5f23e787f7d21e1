/*
 * Hands each event to the registered listeners in the order they were added, on the emitting
 * thread and under one lock.
 */
#include "engine/android/host_events.h"

#include <map>
#include <mutex>

namespace kestrava::engine::host_events {
namespace {

struct State {
  std::recursive_mutex mutex;  // a listener may emit while handling an event
  std::map<int, Listener> listeners;
  int next = 1;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

int add_listener(Listener listener) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  int h = s.next++;
  s.listeners.emplace(h, std::move(listener));
  return h;
}

void remove_listener(int handle) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.listeners.erase(handle);
}

void emit(const Event& event) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // The copy lets a listener add or remove listeners meanwhile; one removed here still gets this
  // event, one added waits for the next.
  auto listeners = s.listeners;
  for (auto& [h, l] : listeners) l(event);
}

}  // namespace kestrava::engine::host_events
