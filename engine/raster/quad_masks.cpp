// Alpha masks: a mask picture's alpha sampled bilinearly at a target point, outside the picture 0,
// and a chain of nested masks multiplied.
#include "engine/raster/clamp_cast.h"
#include "engine/raster/quad.h"

namespace kestrava::raster {

namespace {

float mask_alpha(const AlphaMask& mask, double mx, double my) {
  const Surface& pic = *mask.picture;
  if (!within_pixel_limit(mx) || !within_pixel_limit(my)) return 0;  // far outside the picture, or not a number
  const double x = mx - 0.5, y = my - 0.5;
  const int x0 = floor_pixel(x), y0 = floor_pixel(y);
  const double wx = x - x0, wy = y - y0;
  auto a = [&](int xx, int yy) -> double {
    if (xx < 0 || yy < 0 || xx >= pic.width() || yy >= pic.height()) return 0.0;
    return alpha(pic.row(yy)[xx]);
  };
  const double top = a(x0, y0) * (1 - wx) + a(x0 + 1, y0) * wx;
  const double bot = a(x0, y0 + 1) * (1 - wx) + a(x0 + 1, y0 + 1) * wx;
  return static_cast<float>((top * (1 - wy) + bot * wy) / 255.0);
}

}  // namespace

float mask_coverage(const AlphaMask& mask, double x, double y) {
  float c = 1.0f;
  for (const AlphaMask* m = &mask; m && c > 0; m = m->outer) {
    const auto mp = m->target_to_mask.map(x, y);
    c *= mp && m->picture ? mask_alpha(*m, mp->x, mp->y) : 0.0f;
  }
  return c;
}

}  // namespace kestrava::raster
