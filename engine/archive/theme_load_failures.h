#pragma once
// Failed theme loads (platform/theme_package.h, report_theme_load_failure) as values, for whoever
// drives the engine: the host session writes each as an `error` event, tests collect them.
#include <functional>

#include "platform/theme_package.h"

namespace kestrava::archive {

using ThemeLoadFailureListener = std::function<void(const ThemeLoadFailure&)>;

// Returns a handle for remove_theme_load_failure_listener.
int add_theme_load_failure_listener(ThemeLoadFailureListener listener);
void remove_theme_load_failure_listener(int handle);

}  // namespace kestrava::archive
