/*
 * Decides which sizes and bit rates a video may have and reads both from user text. One check of
 * the two sides serves the screen path, which drops its message and falls back to the reference
 * size, and the text path, which hands the message on. Both text readers return none on success
 * and write `out` only then, so a caller's default survives bad input.
 */
#include "common/video_size.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrava {

namespace {

// Plain digits only: no sign, no spaces, at most 9 of them (an int holds any such number).
bool whole_number(std::string_view text, int& out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<std::string> video_size_problem(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Comparing with 0 also catches negative odd sides, whose remainder is -1.
  if (width % 2 != 0 || height % 2 != 0) return size + " has an odd side: a video's width and height must be even";
  // Each side has its own bound, so orientation matters: 1920x1080 fails here because its height
  // is below 1280.
  if (width < kReferenceVideoSize.width || height < kReferenceVideoSize.height)
    return size + " is too small: the smallest video is " + std::to_string(kReferenceVideoSize.width) + "x" +
           std::to_string(kReferenceVideoSize.height);
  if (width > kLargestVideoSize.width || height > kLargestVideoSize.height)
    return size + " is too large: the largest video is " + std::to_string(kLargestVideoSize.width) + "x" +
           std::to_string(kLargestVideoSize.height);
  return std::nullopt;
}

VideoSize video_size_for_screen(int screen_width, int screen_height) {
  if (video_size_problem(screen_width, screen_height)) return kReferenceVideoSize;
  return {screen_width, screen_height};
}

int video_bit_rate_for(VideoSize size) {
  // The cast comes before the product, so a size outside the bounds cannot overflow an int.
  // 1080x1920 has 2.25 times the reference pixels, which gives 13,296,960 bits per second.
  const double pixels = static_cast<double>(size.width) * size.height;
  const double reference = static_cast<double>(kReferenceVideoSize.width) * kReferenceVideoSize.height;
  // Sizes are bounded by video_size_problem's callers; the clamp keeps any other within an int.
  const double rate = std::clamp(kReferenceVideoBitRate * (pixels / reference), 1.0, 2.0e9);
  return static_cast<int>(std::lround(rate));
}

std::optional<std::string> video_size_from_text(std::string_view text, VideoSize& out) {
  const std::size_t x = text.find_first_of("xX");
  VideoSize size;
  // The missing-separator test must come first: with `x` at npos, `x + 1` wraps to 0 and the whole
  // text would be read as the height. A second "x" stays in the height part and fails its digit
  // test.
  if (x == std::string_view::npos || !whole_number(text.substr(0, x), size.width) ||
      !whole_number(text.substr(x + 1), size.height))
    return "\"" + std::string(text.substr(0, 64)) + "\" is not WIDTHxHEIGHT in pixels (such as 1080x1920)";
  if (auto problem = video_size_problem(size.width, size.height)) return problem;
  out = size;
  return std::nullopt;
}

std::optional<std::string> bit_rate_from_text(std::string_view text, int& out) {
  const std::string quoted = "\"" + std::string(text.substr(0, 64)) + "\" ";
  const std::string not_a_rate = quoted + "is not a bit rate (bits per second, such as 8000000, 8000k or 8M)";
  if (text.empty() || text.size() > 16) return not_a_rate;
  double unit = 1;
  std::string_view digits = text;
  if (digits.back() == 'k' || digits.back() == 'K') unit = 1e3;
  if (digits.back() == 'm' || digits.back() == 'M') unit = 1e6;
  // Only one suffix letter is removed, so "8kM" leaves "8k" and "M" leaves nothing; both then fail
  // the digit test.
  if (unit != 1) digits.remove_suffix(1);
  // Digits with at most one decimal point: no signs, exponents, "inf" or "nan".
  double value = 0;
  const bool plain = !digits.empty() && digits.find_first_not_of("0123456789.") == std::string_view::npos &&
                     std::count(digits.begin(), digits.end(), '.') <= 1 && digits != ".";
  if (plain) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) value = -1;
  }
  if (!plain || value < 0) return not_a_rate;
  const double bits = value * unit;
  // The range is tested on the double, before the conversion to int, because sixteen characters
  // can spell a value far past an int. "12.5M" arrives here as 12,500,000.
  if (bits < kMinBitRate || bits > kMaxBitRate)
    return quoted + "is out of range: a video's bit rate is " + std::to_string(kMinBitRate / 1000) + "k to " +
           std::to_string(kMaxBitRate / 1'000'000) + "M bits per second";
  out = static_cast<int>(std::lround(bits));
  return std::nullopt;
}

}  // namespace kestrava
