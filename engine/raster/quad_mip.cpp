// The mip level a quad samples: the one nearest the drawn size, from the texel-per-pixel rate at
// the quad (at its centre under a perspective).
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/quad_setup.h"

namespace kestrava::raster {

int quad_detail::mip_level(const QuadDraw& q, const Matrix3& pix_to_uv) {
  if (q.texture.size() <= 1) return 0;
  const double w = q.texture[0].width(), h = q.texture[0].height();
  const auto& m = pix_to_uv.m;
  double dudx, dvdx, dudy, dvdy;
  if (pix_to_uv.is_affine()) {
    dudx = m[0];
    dvdx = m[3];
    dudy = m[1];
    dvdy = m[4];
  } else {
    // Derivatives at the quad's centre.
    const auto c = q.transform.map((q.rect.x0 + q.rect.x1) * 0.5, (q.rect.y0 + q.rect.y1) * 0.5);
    if (!c) return 0;
    auto uv = [&](double x, double y) {
      const double d = m[6] * x + m[7] * y + m[8];
      return std::array<double, 2>{(m[0] * x + m[1] * y + m[2]) / d, (m[3] * x + m[4] * y + m[5]) / d};
    };
    const auto p = uv(c->x, c->y), px = uv(c->x + 1, c->y), py = uv(c->x, c->y + 1);
    dudx = px[0] - p[0];
    dvdx = px[1] - p[1];
    dudy = py[0] - p[0];
    dvdy = py[1] - p[1];
  }
  const double rho = std::max(std::hypot(dudx * w, dvdx * h), std::hypot(dudy * w, dvdy * h));
  if (!(rho >= 2.0)) return 0;
  return clamp_cast(std::floor(std::log2(rho)), 0, static_cast<int>(q.texture.size()) - 1);
}

int mip_level_for(const QuadDraw& quad) {
  Matrix3 norm;
  const auto m = quad_detail::pixel_to_uv(quad, &norm);
  return m ? quad_detail::mip_level(quad, *m) : 0;
}

}  // namespace kestrava::raster
