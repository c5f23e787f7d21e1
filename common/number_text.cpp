/*
 * Formats floats with std::to_chars, which ignores the locale, so the decimal mark is always a
 * point.
 */
#include "common/number_text.h"

#include <charconv>

namespace kestrava {

std::string float_text(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string int_text(long long value) { return std::to_string(value); }

}  // namespace kestrava
