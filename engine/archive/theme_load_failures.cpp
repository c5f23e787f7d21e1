/*
 * Logs a failed theme load and passes it on to whichever listeners are registered at that moment.
 * The listeners live in one process-wide table behind a mutex, keyed by the handle that adding one
 * returns and removing one needs.
 */
#include "engine/archive/theme_load_failures.h"

#include <map>
#include <mutex>

#include "common/log.h"

namespace kestrava {
namespace {

struct Listeners {
  std::mutex mutex;
  std::map<int, archive::ThemeLoadFailureListener> by_handle;
  int next = 1;
};

// Built on first use, so a listener can be added even while other statics are still being
// initialized.
Listeners& listeners() {
  static Listeners l;
  return l;
}

}  // namespace

std::string describe(const ThemeLoadFailure& f) {
  return f.template_name.empty() ? f.reason : "template " + f.template_name + ": " + f.reason;
}

void report_theme_load_failure(const ThemeLoadFailure& failure) {
  engine_log::write(failure.package + ": " + describe(failure));
  std::map<int, archive::ThemeLoadFailureListener> copy;
  {
    // A listener removed after this copy is taken still gets this failure, so what it captures has
    // to last until then.
    std::lock_guard lock(listeners().mutex);
    copy = listeners().by_handle;
  }
  // Called unlocked: a listener may add or remove listeners.
  for (auto& [handle, listener] : copy) listener(failure);
}

namespace archive {

int add_theme_load_failure_listener(ThemeLoadFailureListener listener) {
  std::lock_guard lock(listeners().mutex);
  int handle = listeners().next++;
  listeners().by_handle.emplace(handle, std::move(listener));
  return handle;
}

void remove_theme_load_failure_listener(int handle) {
  std::lock_guard lock(listeners().mutex);
  listeners().by_handle.erase(handle);
}

}  // namespace archive
}  // namespace kestrava
