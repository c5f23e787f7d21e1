#pragma once
// Target sizes and the pixel-count checks every decoder makes before it allocates.
#include <optional>
#include <string>

namespace kestrava::image {

struct ImageSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The size with the longer side at most max_size, keeping the aspect ratio (no side below 1).
ImageSize fit_within(ImageSize source, int max_size);

// Why an image claiming this size is not decoded, or nullopt when it may be.
std::optional<std::string> source_size_problem(ImageSize source);
// Why a buffer of this size is not allocated, or nullopt when it may be.
std::optional<std::string> decoded_size_problem(ImageSize decoded);

}  // namespace kestrava::image
