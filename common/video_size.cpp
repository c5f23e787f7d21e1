#include "common/video_size.h"

#include <algorithm>
#include <cmath>

namespace kestrava {

std::optional<std::string> video_size_problem(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width % 2 != 0 || height % 2 != 0) return size + " has an odd side: a video's width and height must be even";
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
  const double pixels = static_cast<double>(size.width) * size.height;
  const double reference = static_cast<double>(kReferenceVideoSize.width) * kReferenceVideoSize.height;
  // Sizes are bounded by video_size_problem's callers; the clamp keeps any other within an int.
  const double rate = std::clamp(kReferenceVideoBitRate * (pixels / reference), 1.0, 2.0e9);
  return static_cast<int>(std::lround(rate));
}

}  // namespace kestrava
