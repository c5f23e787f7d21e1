#pragma once
// One decoder per format. Each returns the image no larger than max_size on its longer side, or a
// reason without the file's name (the loader adds it).
#include <cstdint>
#include <optional>
#include <span>

#include "engine/image/decoded_image.h"
#include "engine/image/image_size.h"

namespace kestrava::image {

LoadResult decode_jpeg(std::span<const std::uint8_t> bytes, int max_size);
LoadResult decode_png(std::span<const std::uint8_t> bytes, int max_size);
LoadResult decode_webp(std::span<const std::uint8_t> bytes, int max_size);

// The stored size (before any EXIF turn) from the header alone, or nullopt when unreadable.
std::optional<ImageSize> jpeg_stored_size(std::span<const std::uint8_t> bytes);
std::optional<ImageSize> png_stored_size(std::span<const std::uint8_t> bytes);
std::optional<ImageSize> webp_stored_size(std::span<const std::uint8_t> bytes);

inline LoadResult failure(std::string reason) { return LoadResult{std::nullopt, std::move(reason)}; }
inline LoadResult success(DecodedImage image) { return LoadResult{std::move(image), {}}; }

}  // namespace kestrava::image
