#pragma once
// Repairs the shaders of a package's materials: a shader that is not installed is replaced by its
// mobile counterpart where one is known.
#include "platform/theme_package.h"

namespace kestrava {

void remap_package_shaders(const ThemePackageRef& package);

}  // namespace kestrava
