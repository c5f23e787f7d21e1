#include "app/render_size.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrava::app {

namespace {

// Plain digits only: no sign, no spaces, at most 9 of them (an int holds any such number).
bool whole_number(std::string_view text, int& out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

VideoSize parse_render_size(const std::string& option, const std::string& text) {
  const std::size_t x = text.find_first_of("xX");
  VideoSize size;
  if (x == std::string::npos || !whole_number(std::string_view(text).substr(0, x), size.width) ||
      !whole_number(std::string_view(text).substr(x + 1), size.height))
    throw RenderInputError(option + ": \"" + text + "\" is not WIDTHxHEIGHT in pixels (such as 1080x1920)");
  if (auto problem = video_size_problem(size.width, size.height)) throw RenderInputError(option + ": " + *problem);
  return size;
}

int parse_bit_rate(const std::string& option, const std::string& text) {
  auto refuse = [&](const std::string& why) -> int { throw RenderInputError(option + ": \"" + text + "\" " + why); };
  if (text.empty() || text.size() > 16) return refuse("is not a bit rate (bits per second, such as 8000000, 8000k or 8M)");
  double unit = 1;
  std::string_view digits = text;
  if (digits.back() == 'k' || digits.back() == 'K') unit = 1e3;
  if (digits.back() == 'm' || digits.back() == 'M') unit = 1e6;
  if (unit != 1) digits.remove_suffix(1);
  // Digits with at most one decimal point: no signs, exponents, "inf" or "nan".
  double value = 0;
  const bool plain = !digits.empty() && digits.find_first_not_of("0123456789.") == std::string_view::npos &&
                     std::count(digits.begin(), digits.end(), '.') <= 1 && digits != ".";
  if (plain) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) value = -1;
  }
  if (!plain || value < 0) return refuse("is not a bit rate (bits per second, such as 8000000, 8000k or 8M)");
  const double bits = value * unit;
  if (bits < kMinBitRate || bits > kMaxBitRate)
    return refuse("is out of range: a video's bit rate is " + std::to_string(kMinBitRate / 1000) + "k to " +
                  std::to_string(kMaxBitRate / 1'000'000) + "M bits per second");
  return static_cast<int>(std::lround(bits));
}

}  // namespace kestrava::app
