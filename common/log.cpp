/*
 * Delivers a log line to standard error and then to the attached sinks in handle order, under one
 * mutex, so lines from different threads do not mix. LogCapture attaches itself as such a sink and
 * keeps its own copies.
 */
#include "common/log.h"

#include <cstdio>
#include <map>

namespace kestrava {
namespace {

struct LogState {
  std::mutex mutex;
  std::map<int, LogSink> sinks;
  int next_handle = 1;
  bool stderr_enabled = true;
};

LogState& state() {
  static LogState s;
  return s;
}

}  // namespace

namespace engine_log {

void write(std::string_view line) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.stderr_enabled) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  // Sinks run with the mutex held, and it is not recursive, so a sink must not call back into
  // engine_log.
  for (auto& [handle, sink] : s.sinks) sink(line);
}

int add_sink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  int h = s.next_handle++;
  s.sinks.emplace(h, std::move(sink));
  return h;
}

void remove_sink(int handle) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(handle);
}

void set_stderr_enabled(bool enabled) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.stderr_enabled = enabled;
}

}  // namespace engine_log

LogCapture::LogCapture() {
  handle_ = engine_log::add_sink([this](std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  });
}

// Removal waits for a write in progress, so no delivery can touch lines_ once it has returned.
LogCapture::~LogCapture() { engine_log::remove_sink(handle_); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(std::string_view substring) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l.find(substring) != std::string::npos) return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace kestrava
