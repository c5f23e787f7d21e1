#pragma once
// Sliced and tiled UI images: the picture is laid out at the element's device size (nine-slice
// borders kept at their size, the middle stretched or repeated), then drawn as one quad, so the
// pieces meet on whole pixels and the element's edges, effects and masks work as for any image.
#include <memory>

#include "engine/raster/quad.h"
#include "engine/raster/surface.h"
#include "engine/raster/texture.h"

namespace kestrava::render {

struct SlicedLayout {
  raster::RectF uv;          // the sprite's area of the texture (v = 0 the top row)
  float border[4] = {};      // left, bottom, right, top in texture pixels
  float units_per_texel = 1; // element units per texture pixel (100 / the sprite's pixels per unit)
  float width = 0, height = 0;  // the element in its units
  float pixels_per_unit = 1;    // device pixels per element unit
  bool tiled = false;           // the middle repeats at the sprite's size instead of stretching
};

// The laid-out picture (premultiplied RGBA8, at most 4096 a side); null when nothing shows. Kept for
// the next frames while the texture lives and the layout stays the same.
std::shared_ptr<const raster::Surface> sliced_picture(const std::shared_ptr<const raster::Texture>& texture,
                                                      const SlicedLayout& layout);

}  // namespace kestrava::render
