/*
 * Settles how large an image may become before its pixels are allocated: one function works out
 * the scaled-down size, the other two turn a size over a limit into readable text, with an empty
 * optional meaning the size passes.
 */
#include "engine/image/image_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/image/image_loader.h"

namespace kestrava::image {
namespace {

std::string describe(ImageSize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

// Widened before multiplying: 50000 x 50000 is 2.5 billion, which would overflow a 32-bit int.
std::int64_t pixels(ImageSize size) { return std::int64_t{size.width} * std::int64_t{size.height}; }

}  // namespace

ImageSize fit_within(ImageSize source, int max_size) {
  const int longer = std::max(source.width, source.height);
  if (longer <= max_size) return source;
  const double scale = static_cast<double>(max_size) / longer;
  // Rounding can reach 0 on very thin images, so the shorter side is held at 1: 10000 x 3 at a
  // maximum of 1080 gives 0.324, then 0, then 1.
  auto side = [&](int n) { return std::clamp(static_cast<int>(std::lround(n * scale)), 1, max_size); };
  return source.width >= source.height ? ImageSize{max_size, side(source.height)}
                                       : ImageSize{side(source.width), max_size};
}

std::optional<std::string> source_size_problem(ImageSize source) {
  if (source.width <= 0 || source.height <= 0) return "the image claims a size of " + describe(source) + " pixels";
  if (pixels(source) > kMaxSourcePixels) {
    return "the image claims " + describe(source) + " pixels, more than the " +
           std::to_string(kMaxSourcePixels / 1'000'000) + " megapixels that are loaded";
  }
  return std::nullopt;
}

std::optional<std::string> decoded_size_problem(ImageSize decoded) {
  if (pixels(decoded) > kMaxDecodedPixels) {
    return "the image is " + describe(decoded) + " pixels when decoded, more than the " +
           std::to_string(kMaxDecodedPixels / 1'000'000) + " megapixels that are decoded at once";
  }
  return std::nullopt;
}

}  // namespace kestrava::image
