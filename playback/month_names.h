#pragma once
// The month tables. The theme loops' table has "November " with a trailing blank; the preview
// controller's does not. Themes rely on both exactly as they are.
#include <array>
#include <string_view>

namespace kestrava {

inline constexpr std::array<std::string_view, 12> kLoopFullMonth = {
    "January", "February", "March",     "April",     "May",      "June",
    "July",    "August",   "September", "October",   "November ", "December"};

inline constexpr std::array<std::string_view, 12> kPrepareFullMonth = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace kestrava
