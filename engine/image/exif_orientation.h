#pragma once
// The EXIF orientation of a JPEG (tag 0x0112 in IFD0 of the APP1 "Exif" segment) and turning an
// image upright by it. Values 1-8 as EXIF defines them; anything else, or no tag, is 1 (upright).
#include <cstdint>
#include <span>

#include "engine/image/decoded_image.h"

namespace kestrava::image {

// Reads only the markers before the first scan; every offset is bounds-checked.
int jpeg_exif_orientation(std::span<const std::uint8_t> jpeg);

// Mirrors and/or rotates the stored image so that it displays upright (5-8 swap width and height).
void apply_exif_orientation(DecodedImage& image, int orientation);

}  // namespace kestrava::image
