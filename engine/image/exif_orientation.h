#pragma once
// The EXIF orientation of a JPEG (tag 0x0112 in IFD0 of the APP1 "Exif" segment) and turning an
// image upright by it. Values 1-8 as EXIF defines them; anything else, or no tag, is 1 (upright).
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/image/decoded_image.h"

namespace kestrava::image {

// Reads only the markers before the first scan; every offset is bounds-checked.
int jpeg_exif_orientation(std::span<const std::uint8_t> jpeg);

// Mirrors and/or rotates the stored image so that it displays upright (5-8 swap width and height).
void apply_exif_orientation(DecodedImage& image, int orientation);

// Where stored pixel (x, y) of a width x height image lands once upright: at pixel index
// base + x * pixel_step + y * row_step of the upright image (width x height, swapped for 5-8).
// Lets a producer of rows write them upright directly.
struct UprightLayout {
  int width = 0;
  int height = 0;
  std::ptrdiff_t base = 0;
  std::ptrdiff_t pixel_step = 1;
  std::ptrdiff_t row_step = 0;
};
UprightLayout upright_layout(int width, int height, int orientation);

}  // namespace kestrava::image
