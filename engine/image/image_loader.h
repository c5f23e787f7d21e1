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
#include "engine/image/image_size.h"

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

// A photo shown no larger than `display_side` pixels on either side of where it is shown: decoded
// only as far as its shorter side still covers display_side (never beyond what max_size gives), so
// a 12-megapixel photo for a small slot costs a fraction of the memory. `full` is the upright size
// max_size alone would give: the size the photo stands for. display_side 0: loaded at max_size.
struct DisplayLoad {
  LoadResult loaded;
  ImageSize full;
};
DisplayLoad load_image_file_for_display(const std::filesystem::path& path, int max_size, int display_side);

}  // namespace kestrava::image
