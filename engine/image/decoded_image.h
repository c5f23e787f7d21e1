#pragma once
// A decoded photo or texture as the image loader hands it over: 8-bit sRGB RGBA with straight
// (not premultiplied) alpha, rows top to bottom, upright.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::image {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// Either an image or the reason there is none ("<file>: <what is wrong>").
struct LoadResult {
  std::optional<DecodedImage> image;
  std::string error;

  explicit operator bool() const { return image.has_value(); }
};

}  // namespace kestrava::image
