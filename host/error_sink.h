#pragma once
// The core's two ways of reporting: the error sink (ToAndroidClipBoard of ShowToast, which writes
// "LOG IS :-" and the message to the engine log) and the gated log (PrintLog of LoggerHelper).
#include <string>

namespace kestrava {

// Without a live ShowToast the line still reaches the engine log, in the same form.
void report_error(const std::string& message);
// Written only when logging is switched on; nothing without a live LoggerHelper.
void print_log(const std::string& message);

}  // namespace kestrava
