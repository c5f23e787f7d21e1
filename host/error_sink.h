#pragma once
// The core's two ways of reporting: the error sink (`ToAndroidClipBoard` of the live `ShowToast`,
// which writes "LOG IS :-" and the message to the engine log, always) and the gated log (`PrintLog`
// of the live `LoggerHelper`, written only while logging is switched on).
#include <cstdint>
#include <string>

#include "platform/failure_report.h"

namespace kestrava {

// Without a live ShowToast the line still reaches the engine log, in the same form. Every line is
// also handed on as a failure report: of kind other from report_error, of `kind` with the reason
// apart from report_failure (whose line is prefix + reason).
void report_error(const std::string& message);
void report_failure(failure_report::Kind kind, const std::string& prefix, const std::string& reason);

// For a failure the behaviour writes to the engine log (such as "ex" and the reason): the line
// prefix + reason there, and a failure report of `kind`.
void log_failure(failure_report::Kind kind, const std::string& prefix, const std::string& reason);

// Written only when logging is switched on; nothing without a live LoggerHelper.
void print_log(const std::string& message);
void print_log(std::int32_t value);
void print_log(float value);

}  // namespace kestrava
