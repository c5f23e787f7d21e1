// Setting a quad draw up: its edges and pixel bounds, the texel map at its mip level, the tint and
// the sector's half-planes; and each row's spans from the edges.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/quad_setup.h"

namespace kestrava::raster::quad_detail {

namespace {

// Linear function of pixel (x, y) that is positive where A s + B t + C is, for (s, t) the normalized
// coordinates of the pixel, scaled to pixel distance.
Edge edge_from_norm_line(const Matrix3& pix_to_norm, double A, double B, double C) {
  const auto& m = pix_to_norm.m;
  Edge e{A * m[0] + B * m[3] + C * m[6], A * m[1] + B * m[4] + C * m[7], A * m[2] + B * m[5] + C * m[8]};
  const double len = std::hypot(e.a, e.b);
  if (len > 1e-12) {
    e.a /= len;
    e.b /= len;
    e.c /= len;
  }
  return e;
}

}  // namespace

std::optional<Matrix3> pixel_to_uv(const QuadDraw& q, Matrix3* pix_to_norm) {
  const auto inv = q.transform.inverse();
  if (!inv) return std::nullopt;
  const double rw = q.rect.width(), rh = q.rect.height();
  if (std::abs(rw) < 1e-12 || std::abs(rh) < 1e-12) return std::nullopt;
  const Matrix3 to_norm = Matrix3::scale(1.0 / rw, 1.0 / rh) * Matrix3::translate(-q.rect.x0, -q.rect.y0) *
                          *inv * Matrix3::translate(0.5, 0.5);
  *pix_to_norm = to_norm;
  return Matrix3::translate(q.uv.x0, q.uv.y0) * Matrix3::scale(q.uv.x1 - q.uv.x0, q.uv.y1 - q.uv.y0) * to_norm;
}

bool prepare(const Surface& target, const QuadDraw& q, Prepared& p) {
  Matrix3 pix_to_uv;
  {
    auto m = pixel_to_uv(q, &p.pix_to_norm);
    if (!m) return false;
    pix_to_uv = *m;
  }
  p.affine = pix_to_uv.is_affine();

  // Corners and edges in target pixels.
  const std::array<std::pair<double, double>, 4> local{
      {{q.rect.x0, q.rect.y0}, {q.rect.x1, q.rect.y0}, {q.rect.x1, q.rect.y1}, {q.rect.x0, q.rect.y1}}};
  std::array<Point, 4> c;
  for (int i = 0; i < 4; ++i) {
    const auto m = q.transform.map(local[i].first, local[i].second);
    if (!m || !std::isfinite(m->x) || !std::isfinite(m->y)) return false;
    c[i] = *m;
  }
  double cx = 0, cy = 0, area = 0;
  for (int i = 0; i < 4; ++i) {
    const Point& a = c[i];
    const Point& b = c[(i + 1) % 4];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    cx += a.x * 0.25;
    cy += a.y * 0.25;
  }
  if (std::abs(area) < 1e-9) return false;
  for (int i = 0; i < 4; ++i) {
    const Point& a = c[i];
    const Point& b = c[(i + 1) % 4];
    double nx = -(static_cast<double>(b.y) - a.y), ny = static_cast<double>(b.x) - a.x;
    const double len = std::hypot(nx, ny);
    if (len < 1e-12) {
      p.edges[i] = {0, 0, 1e9};  // a collapsed side limits nothing
      continue;
    }
    nx /= len;
    ny /= len;
    double cc = -(nx * a.x + ny * a.y);
    if (nx * cx + ny * cy + cc < 0) {
      nx = -nx;
      ny = -ny;
      cc = -cc;
    }
    p.edges[i] = {nx, ny, cc + 0.5 * nx + 0.5 * ny};
  }

  float minx = c[0].x, maxx = c[0].x, miny = c[0].y, maxy = c[0].y;
  for (const Point& pt : c) {
    minx = std::min(minx, pt.x);
    maxx = std::max(maxx, pt.x);
    miny = std::min(miny, pt.y);
    maxy = std::max(maxy, pt.y);
  }
  RectI box{floor_pixel(minx - 1.0), floor_pixel(miny - 1.0), ceil_pixel(maxx + 1.0), ceil_pixel(maxy + 1.0)};
  box = intersect(box, target.bounds());
  if (q.clip) box = intersect(box, *q.clip);
  if (box.empty()) return false;
  p.left = box.x0;
  p.right = box.x1;
  p.top = box.y0;
  p.bottom = box.y1;

  // Texture level and the pixel-to-texel map, or the solid colour.
  const ColorF t{std::clamp(q.tint.r, 0.0f, 1.0f), std::clamp(q.tint.g, 0.0f, 1.0f),
                 std::clamp(q.tint.b, 0.0f, 1.0f), std::clamp(q.tint.a, 0.0f, 1.0f)};
  if (q.texture.empty()) {
    p.solid = premultiplied(t);
    if (p.solid == 0) return false;  // a transparent colour changes no pixel in any blend mode
  } else {
    const int level = mip_level(q, pix_to_uv);
    p.level = &q.texture[level];
    if (p.level->format() != PixelFormat::rgba8 || p.level->empty()) return false;
    p.pix_to_texel = Matrix3::translate(-0.5, -0.5) * Matrix3::scale(p.level->width(), p.level->height()) * pix_to_uv;
    auto f = [](float v) { return static_cast<std::uint16_t>(unit_scaled(v, 256)); };
    p.tint[0] = f(t.r * t.a);
    p.tint[1] = f(t.g * t.a);
    p.tint[2] = f(t.b * t.a);
    p.tint[3] = f(t.a);
    p.tinted = !(p.tint[0] == 256 && p.tint[1] == 256 && p.tint[2] == 256 && p.tint[3] == 256);
    if (p.tint[3] == 0) return false;  // every sample tints to transparent: no pixel changes
  }

  if (q.sector) {
    const Sector& s = *q.sector;
    double sweep = std::clamp(static_cast<double>(s.sweep_degrees), 0.0, 360.0);
    if (sweep <= 0) return false;
    if (sweep < 360) {
      // Half-plane boundaries through the centre, in normalized coordinates; a counter-clockwise
      // sweep is the clockwise one that ends where it starts.
      double start = s.start_degrees;
      if (!s.clockwise) start -= sweep;
      const double k = 3.14159265358979323846 / 180.0;
      const double ds_x = std::cos(start * k), ds_y = std::sin(start * k);
      const double de_x = std::cos((start + sweep) * k), de_y = std::sin((start + sweep) * k);
      // cross(ds, p - c) >= 0 and cross(p - c, de) >= 0
      p.sector[0] = edge_from_norm_line(p.pix_to_norm, -ds_y, ds_x, ds_y * s.center.x - ds_x * s.center.y);
      p.sector[1] = edge_from_norm_line(p.pix_to_norm, de_y, -de_x, -de_y * s.center.x + de_x * s.center.y);
      p.sector_mode = sweep <= 180 ? 1 : 2;
    }
  }
  if (q.gradient) p.gradient.emplace(*q.gradient);
  return true;
}

RowSpan row_span(const QuadDraw& q, const Prepared& p, int y) {
  RowSpan r;
  const double vis = q.antialias ? -0.5 : 0.0;
  const double full = q.antialias ? 0.5 : 0.0;
  double lo_v = p.left, hi_v = p.right - 1, lo_f = p.left, hi_f = p.right - 1;
  bool empty = false, no_full = false;
  for (int i = 0; i < 4; ++i) {
    const Edge& e = p.edges[i];
    r.k[i] = e.b * y + e.c;
    if (std::abs(e.a) < 1e-12) {
      if (r.k[i] <= vis && q.antialias) empty = true;
      if (r.k[i] < 0 && !q.antialias) empty = true;
      if (r.k[i] < full) no_full = true;
      continue;
    }
    const double bv = (vis - r.k[i]) / e.a, bf = (full - r.k[i]) / e.a;
    if (e.a > 0) {
      lo_v = std::max(lo_v, bv);
      lo_f = std::max(lo_f, bf);
    } else {
      hi_v = std::min(hi_v, bv);
      hi_f = std::min(hi_f, bf);
    }
  }
  if (empty) return r;
  r.xs = std::max(q.antialias ? floor_pixel(lo_v) : ceil_pixel(lo_v), p.left);
  r.xe = std::min(floor_pixel(hi_v) + 1, p.right);
  if (r.xe <= r.xs) return r;
  r.visible = true;
  r.xf0 = r.xf1 = r.xe;
  if (!no_full) {
    if (q.antialias) {
      r.xf0 = std::clamp(ceil_pixel(lo_f + 1e-6), r.xs, r.xe);
      r.xf1 = std::clamp(floor_pixel(hi_f - 1e-6) + 1, r.xf0, r.xe);
    } else {
      r.xf0 = r.xs;
      r.xf1 = r.xe;
    }
  }
  return r;
}

}  // namespace kestrava::raster::quad_detail
