#include "host/error_sink.h"

#include "common/log.h"
#include "host/logger_helper.h"
#include "host/show_toast.h"

namespace kestrava {

namespace {

void write_sink_line(const std::string& message) {
  if (ShowToast* toast = ShowToast::instance.get())
    toast->ToAndroidClipBoard(message);
  else
    engine_log::write("LOG IS :-" + message);
}

}  // namespace

void report_error(const std::string& message) {
  write_sink_line(message);
  failure_report::report({failure_report::Kind::other, message, message});
}

void report_failure(failure_report::Kind kind, const std::string& prefix, const std::string& reason) {
  const std::string message = prefix + reason;
  write_sink_line(message);
  failure_report::report({kind, message, reason});
}

void log_failure(failure_report::Kind kind, const std::string& prefix, const std::string& reason) {
  const std::string line = prefix + reason;
  engine_log::write(line);
  failure_report::report({kind, line, reason});
}

void print_log(const std::string& message) {
  if (LoggerHelper* log = LoggerHelper::instance.get()) log->PrintLog(message);
}

void print_log(std::int32_t value) {
  if (LoggerHelper* log = LoggerHelper::instance.get()) log->PrintLog(value);
}

void print_log(float value) {
  if (LoggerHelper* log = LoggerHelper::instance.get()) log->PrintLog(value);
}

}  // namespace kestrava
