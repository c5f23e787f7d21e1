#pragma once
// Small scenes for the golden-image tests, one per raster feature.
#include <functional>
#include <string>
#include <vector>

#include "engine/raster/surface.h"

namespace kestrava::raster::testing {

struct GoldenScene {
  std::string name;
  std::function<Surface()> draw;
};

const std::vector<GoldenScene>& golden_scenes();

}  // namespace kestrava::raster::testing
