#pragma once
// Inside the raster: the element effects' loops per instruction set. Each gives the one-pixel
// functions' results (GradientSampler::apply) bit for bit.
#include "engine/raster/color.h"

namespace kestrava::raster::effect_variants {

// What a two-colour gradient needs per pixel, as GradientSampler holds it.
struct TwoColourGradient {
  float cos = 1, sin = 0, extent = 1, offset = 0;
  ColorF color1, color2;
};

#if defined(__x86_64__)
// Applies the gradient to pixels [0, n - n % 4), four at a time; returns how many it did.
int two_colour_gradient_sse2(const TwoColourGradient& g, Pixel* pixels, int n, const float* s, const float* t);
#endif

}  // namespace kestrava::raster::effect_variants
