#pragma once
// Where a simple or filled image's picture lands in its rectangle: stretched, contained (also the
// preserveAspect flag) or covering it around its focus point.
#include "engine/raster/matrix.h"
#include "engine/raster/quad.h"
#include "platform/ui.h"

namespace kestrava::render {

struct FittedPicture {
  raster::RectF rect;  // local units, top edge y0 (as the element's rectangle is drawn)
  raster::RectF uv;    // the part of the texture shown there
};

// `rect` and `uv` are the element's whole rectangle and its sprite's texture area; `to_target` maps
// local units to target pixels, so a cover crop keeps the picture's shape on screen even under an
// unequal scale. Sliced and tiled images and images without a picture come back unchanged.
FittedPicture fit_picture(const Image& image, const raster::Matrix3& to_target, const raster::RectF& rect,
                          const raster::RectF& uv);

}  // namespace kestrava::render
