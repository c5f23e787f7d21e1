#include "common/number_text.h"

#include <charconv>
#include <cmath>

namespace kestrava {

std::string float_text(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buf[64];
  auto fmt = std::fabs(value) >= 1e15f || std::fabs(value) < 1e-5f ? std::chars_format::general : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, fmt);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string int_text(long long value) { return std::to_string(value); }

}  // namespace kestrava
