#pragma once
// The package load routine: reads a theme package file, restores it from its scrambled form, loads
// it and its named template, and hands the template to the theme state. The theme state's run and
// the desktop run differ in a few points only.
#include <string>

#include "common/routine.h"

namespace kestrava {

enum class PackageLoadRun { theme_state, desktop };

Routine run_package_load(PackageLoadRun run, std::string GameobjName, std::string url);

}  // namespace kestrava
