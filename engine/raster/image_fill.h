#pragma once
// Geometry of filled images: a fill amount shows part of the picture, cut straight (horizontal,
// vertical) or as a pie slice (radial 90, 180, 360) from an origin, clockwise or not. Also the
// contain and cover fits of a picture in its rectangle. All rectangles here are y-down (top edge y0).
#include <optional>

#include "engine/raster/quad.h"

namespace kestrava::raster {

enum class FillMethod { horizontal, vertical, radial90, radial180, radial360 };

// Origins by method:
//   horizontal: 0 left, 1 right;  vertical: 0 bottom, 1 top;
//   radial90: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right;
//   radial180: 0 bottom, 1 left, 2 top, 3 right;  radial360: 0 bottom, 1 right, 2 top, 3 left.
struct ImageFill {
  FillMethod method = FillMethod::horizontal;
  int origin = 0;
  float amount = 1;  // 0..1
  bool clockwise = true;
};

struct FillGeometry {
  bool visible = false;
  RectF rect;                     // local rectangle to draw
  RectF uv;                       // its texture coordinates
  std::optional<Sector> sector;   // the slice, in the normalized coordinates of rect
};

FillGeometry fill_geometry(const RectF& rect, const RectF& uv, const ImageFill& fill);

// The largest rectangle of the picture's aspect centred in rect.
RectF preserve_aspect(const RectF& rect, float picture_width, float picture_height);

// The part of `uv` (a picture of picture_width x picture_height texels) that fills a rectangle of
// rect_width x rect_height undistorted: the largest window of the rectangle's aspect, placed so that
// the focus point (0..1 across uv, y down) is as near its centre as the picture allows. Sizes that are
// not positive or not finite give `uv` unchanged; a focus that is not a number counts as the centre.
RectF cover_uv(const RectF& uv, float rect_width, float rect_height, float picture_width, float picture_height,
               float focus_x, float focus_y);

}  // namespace kestrava::raster
