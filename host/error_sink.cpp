/*
 * Free functions that look up the live component on each call and forward to it, so callers hold
 * no reference and may report before the component exists or after it is gone.
 */
#include "host/error_sink.h"

#include "common/log.h"
#include "host/logger_helper.h"
#include "host/show_toast.h"

namespace kestrava {

void report_error(const std::string& message) {
  if (ShowToast* toast = ShowToast::instance.get())
    toast->ToAndroidClipBoard(message);
  else
    engine_log::write("LOG IS :-" + message);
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
