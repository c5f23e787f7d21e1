#pragma once
// IEEE 754 binary16 conversions for the half-float RGBA targets.
#include <cstddef>
#include <cstdint>

namespace kestrava::raster {

std::uint16_t float_to_half(float f);
float half_to_float(std::uint16_t h);

// Whole rows at once (the processor's conversion instructions where it has them; same results).
void halves_to_floats(const std::uint16_t* in, float* out, std::size_t count);
void floats_to_halves(const float* in, std::uint16_t* out, std::size_t count);

}  // namespace kestrava::raster
