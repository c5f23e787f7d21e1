#pragma once
// What each component class is for, one line, for `kestrava classes` and docs/components.md.
#include <string>
#include <string_view>

namespace kestrava::app {

// Empty for a class without a line.
std::string class_summary(std::string_view class_name);

}  // namespace kestrava::app
