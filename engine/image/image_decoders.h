#pragma once
// One decoder per format. Each returns the image no larger than max_size on its longer side, or a
// reason without the file's name (the loader adds it).
#include <cstdint>
#include <span>

#include "engine/image/decoded_image.h"

namespace kestrava::image {

LoadResult decode_jpeg(std::span<const std::uint8_t> bytes, int max_size);
LoadResult decode_png(std::span<const std::uint8_t> bytes, int max_size);
LoadResult decode_webp(std::span<const std::uint8_t> bytes, int max_size);

inline LoadResult failure(std::string reason) { return LoadResult{std::nullopt, std::move(reason)}; }
inline LoadResult success(DecodedImage image) { return LoadResult{std::move(image), {}}; }

}  // namespace kestrava::image
