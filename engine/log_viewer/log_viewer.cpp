/*
 * Collects log lines while enabled: the registered sink hands each line to keep, which trims the
 * oldest, and readers get a copy taken under the same mutex. A sink_ of 0 means none is
 * registered, so repeated enabling or disabling does nothing.
 */
#include "platform/log_viewer.h"

#include "common/log.h"
#include "engine/log_viewer/log_viewer_registration.h"
#include "platform/component_registry.h"

namespace kestrava {

void LogViewer::on_enable() {
  if (sink_ != 0) return;
  sink_ = engine_log::add_sink([this](std::string_view line) { keep(std::string(line)); });
}

void LogViewer::on_disable() {
  if (sink_ == 0) return;
  engine_log::remove_sink(sink_);
  sink_ = 0;
}

// The sink captures this, so it has to be gone before the object is.
void LogViewer::on_destroy() { on_disable(); }

void LogViewer::keep(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
  // Zero or a negative maxLines keeps nothing, not even the line just added.
  std::size_t limit = maxLines > 0 ? static_cast<std::size_t>(maxLines) : 0;
  while (lines_.size() > limit) lines_.pop_front();
}

std::vector<std::string> LogViewer::lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

void register_log_viewer_classes() {
  define_class<LogViewer>("LogViewer", [](auto& c) {
    c.field("show", &LogViewer::show);
    c.field("maxLines", &LogViewer::maxLines);
  });
}

}  // namespace kestrava
