#pragma once
// What every C API function hands back besides its status: the reason of a failure without a
// live core (kestrava_last_error(NULL)) and strings the host frees with kestrava_free.
#include <string>

#include "kestrava.h"

namespace kestrava::api {

// Keeps `text` as this thread's last failure without a core; returns `status`.
kestrava_status fail_without_core(kestrava_status status, std::string text);
// A malloc'd copy for the host (NULL when out of memory).
char* copy_out(const std::string& text);

}  // namespace kestrava::api
