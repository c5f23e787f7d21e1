#pragma once
// Area (box) downscaling: every output pixel is the exact area-weighted mean of the source pixels
// it covers, fractions included, computed on premultiplied values so that transparent pixels lend
// no colour. Separable: source rows are summed into a row of floats, then summed across; rows
// can be fed one at a time, so a decoder never needs the full-size image.
#include <cstdint>
#include <memory>

#include "engine/image/decoded_image.h"

namespace kestrava::image {

// Source: straight RGBA8, src_width * src_height * 4 bytes, tightly packed. The target must be no
// larger than the source on either side and at least 1 x 1. opaque skips the alpha weighting for
// images known to have none (JPEG). The result is turned upright by the EXIF orientation on the
// way out (5-8 swap the result's width and height), which saves a pass over it.
DecodedImage downscale_area(const std::uint8_t* rgba, int src_width, int src_height, int dst_width,
                            int dst_height, bool opaque, int orientation = 1);

// The same, fed row by row (top to bottom, src_width * 4 bytes each); take() after the last row.
class AreaDownscaler {
 public:
  AreaDownscaler(int src_width, int src_height, int dst_width, int dst_height, bool opaque, int orientation = 1);
  ~AreaDownscaler();
  AreaDownscaler(const AreaDownscaler&) = delete;
  AreaDownscaler& operator=(const AreaDownscaler&) = delete;

  void push_row(const std::uint8_t* row);
  DecodedImage take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrava::image
