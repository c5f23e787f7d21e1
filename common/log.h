#pragma once
// The engine log: ordered lines delivered to every attached sink (standard error, a test capture,
// the host protocol's `log` events). Lines are diagnostic only; nothing reads them back.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

using LogSink = std::function<void(std::string_view line)>;

namespace engine_log {

void write(std::string_view line);
// Returns a handle for remove_sink.
int add_sink(LogSink sink);
void remove_sink(int handle);
// The standard-error sink is attached until this is called with false (tools that own stderr).
void set_stderr_enabled(bool enabled);

}  // namespace engine_log

// Collects every line written while it lives; for tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view substring) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int handle_;
};

}  // namespace kestrava
