#pragma once
// Loads JPEG, PNG and WebP images into upright RGBA no larger than a maximum size on the longer
// side. JPEGs are scaled while decoding (to the smallest scale still covering the target) and turned
// by their EXIF orientation; the rest of their way down, and PNGs, go through an area (box) filter on
// premultiplied values; WebPs are scaled while decoding by libwebp's own area-averaging rescaler.
// Colours are taken as sRGB (embedded colour profiles are not applied). Bad input (missing, empty,
// truncated, damaged, an absurd size claim) yields no image and a reason, never a crash or a huge
// allocation. No shared state: safe to call from several threads at once.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "engine/image/decoded_image.h"

namespace kestrava::image {

// The photo loading size: larger images are scaled down to this many pixels on the longer side.
inline constexpr int kDefaultMaxImageSize = 1080;
// Files larger than this are refused before reading.
inline constexpr std::uintmax_t kMaxImageFileBytes = 256u * 1024 * 1024;
// Images claiming more source pixels than this are refused before decoding.
inline constexpr std::int64_t kMaxSourcePixels = 250'000'000;
// No decoded buffer (an interlaced PNG before downscaling, a JPEG at its decoding scale) exceeds this.
inline constexpr std::int64_t kMaxDecodedPixels = 40'000'000;

// Detects the format from the content, not the file name.
LoadResult load_image_file(const std::filesystem::path& path, int max_size = kDefaultMaxImageSize);
// The same for bytes in memory (a texture inside a theme package); name is used in the reason.
LoadResult load_image_bytes(std::span<const std::uint8_t> bytes, std::string_view name,
                            int max_size = kDefaultMaxImageSize);

}  // namespace kestrava::image
