#pragma once
// IEEE 754 binary16 conversions for the half-float RGBA targets.
#include <cstdint>

namespace kestrava::raster {

std::uint16_t float_to_half(float f);
float half_to_float(std::uint16_t h);

}  // namespace kestrava::raster
