#pragma once
// Comparing two surfaces with a tolerance, for golden-image tests.
#include <string>

#include "engine/raster/surface.h"

namespace kestrava::raster {

struct CompareTolerance {
  int channel = 3;               // a pixel differs when any channel differs by more than this
  double max_differing = 0.001;  // share of pixels allowed to differ
};

struct CompareResult {
  bool same_size = false;
  long differing_pixels = 0;
  int max_channel_difference = 0;
  double mean_abs_difference = 0;  // over all channels, in 0..255
  bool passed = false;
  std::string summary() const;
};

CompareResult compare_images(const Surface& actual, const Surface& expected, const CompareTolerance& tolerance = {});

// A picture of the differences (red where pixels differ beyond the tolerance, dimmed expected elsewhere).
Surface difference_image(const Surface& actual, const Surface& expected, const CompareTolerance& tolerance = {});

}  // namespace kestrava::raster
