#pragma once
// A process-wide list of callbacks for one kind of event (host calls, capture and failure reports).
//
// Threads: any thread may add, remove or send; a callback may add or remove callbacks while it
// runs (the lock is recursive, and a send runs the callbacks of the moment it starts, in the order
// they were added). Ownership: a callback is copied in at add and destroyed at remove; the event is
// lent for the callback's run only.
#include <functional>
#include <map>
#include <mutex>

namespace kestrava {

template <class Event>
class ListenerList {
 public:
  using Listener = std::function<void(const Event&)>;

  // Returns a handle for remove.
  int add(Listener listener) {
    std::lock_guard lock(mutex_);
    const int h = next_++;
    listeners_.emplace(h, std::move(listener));
    return h;
  }
  void remove(int handle) {
    std::lock_guard lock(mutex_);
    listeners_.erase(handle);
  }
  void send(const Event& e) {
    std::lock_guard lock(mutex_);
    const std::map<int, Listener> now = listeners_;
    for (const auto& [h, listener] : now) listener(e);
  }

 private:
  std::recursive_mutex mutex_;
  std::map<int, Listener> listeners_;
  int next_ = 1;
};

}  // namespace kestrava
