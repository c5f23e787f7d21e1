#pragma once
// The numbers of the rendering progress: the theme's length as a 16-bit whole number of seconds and
// the fraction done as a whole percentage.
#include <cstdint>
#include <string>

namespace kestrava {

// `seconds` rounded to the nearest whole number, halves to the even neighbour (2.5 is 2, 3.5 is 4).
// Throws std::overflow_error when it is not a number or lies outside the 16-bit signed range.
std::int16_t whole_seconds_16(float seconds);

// The fraction as a whole percentage: fraction x 100, halves away from zero (0.125 is 13).
long long whole_percent(float fraction);

// The fraction as a percentage without decimals in the device's number format: 0.45 shows as
// "45%" or "45 %" by the device's language.
std::string percent_text_of(float fraction);

}  // namespace kestrava
