#pragma once
// The core's two ways of reporting: the error sink (`ToAndroidClipBoard` of the live `ShowToast`,
// which writes "LOG IS :-" and the message to the engine log, always) and the gated log (`PrintLog`
// of the live `LoggerHelper`, written only while logging is switched on).
#include <cstdint>
#include <string>

namespace kestrava {

// Without a live ShowToast the line still reaches the engine log, in the same form.
void report_error(const std::string& message);

// Written only when logging is switched on; nothing without a live LoggerHelper.
void print_log(const std::string& message);
void print_log(std::int32_t value);
void print_log(float value);

}  // namespace kestrava
