#include "engine/raster/quad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/pixel_ops.h"
#include "engine/raster/spans.h"

namespace kestrava::raster {

namespace {

// e(x, y) = a x + b y + c for integer pixel (x, y) (its centre folded into c): signed distance in
// pixels from the edge, positive inside.
struct Edge {
  double a = 0, b = 0, c = 0;
};

constexpr int kChunk = 256;

struct Prepared {
  std::array<Edge, 4> edges;
  int top = 0, bottom = 0, left = 0, right = 0;  // pixel bounds to visit, half-open
  bool affine = true;
  Matrix3 pix_to_texel;  // integer pixel to texel coordinates with texel centres at integers
  Matrix3 pix_to_norm;   // integer pixel to normalized quad coordinates
  const Surface* level = nullptr;
  Pixel solid = 0;
  std::uint16_t tint[4] = {256, 256, 256, 256};  // premultiplied tint factors, 256 = 1
  bool tinted = false;
  int sector_mode = 0;  // 0 none, 1 both half-planes, 2 either half-plane
  std::array<Edge, 2> sector;
  std::optional<GradientSampler> gradient;
};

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

int mip_level(const QuadDraw& q, const Matrix3& pix_to_uv) {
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

// Bilinear fetch along a row with fixed-point (16.16) texel coordinates, clamped to the edges.
void fetch_bilinear_clamped(const Surface& tex, std::int64_t fx, std::int64_t fy, std::int64_t dfx,
                            std::int64_t dfy, int n, Pixel* out) {
  const int w = tex.width(), h = tex.height();
  const Pixel* base = tex.row(0);
  for (int i = 0; i < n; ++i, fx += dfx, fy += dfy) {
    const std::int64_t ix = fx >> 16, iy = fy >> 16;
    const std::uint32_t wx = static_cast<std::uint32_t>((fx >> 8) & 0xff);
    const std::uint32_t wy = static_cast<std::uint32_t>((fy >> 8) & 0xff);
    const int x0 = static_cast<int>(std::clamp<std::int64_t>(ix, 0, w - 1));
    const int x1 = static_cast<int>(std::clamp<std::int64_t>(ix + 1, 0, w - 1));
    const int y0 = static_cast<int>(std::clamp<std::int64_t>(iy, 0, h - 1));
    const int y1 = static_cast<int>(std::clamp<std::int64_t>(iy + 1, 0, h - 1));
    const Pixel* r0 = base + static_cast<std::ptrdiff_t>(y0) * w;
    const Pixel* r1 = base + static_cast<std::ptrdiff_t>(y1) * w;
    // Vertical first, then horizontal: the order the span functions use, so all round alike.
    out[i] = pixel_ops::lerp(pixel_ops::lerp(r0[x0], r1[x0], wy), pixel_ops::lerp(r0[x1], r1[x1], wy), wx);
  }
}

void fetch_nearest(const Surface& tex, std::int64_t fx, std::int64_t fy, std::int64_t dfx, std::int64_t dfy, int n,
                   Pixel* out) {
  const int w = tex.width(), h = tex.height();
  for (int i = 0; i < n; ++i, fx += dfx, fy += dfy) {
    const int x = std::clamp(static_cast<int>((fx + 0x8000) >> 16), 0, w - 1);
    const int y = std::clamp(static_cast<int>((fy + 0x8000) >> 16), 0, h - 1);
    out[i] = tex.row(y)[x];
  }
}

// 16.16 fixed point; texel coordinates beyond +-1e9 (and NaN) clamp to the edge anyway.
inline std::int64_t to_fixed(double v) {
  constexpr std::int64_t kLimit = 1'000'000'000ll * 65536;
  return clamp_cast(std::floor(v * 65536.0 + 0.5), -kLimit, kLimit);
}

void fetch_span(const SpanFunctions& spans, const Prepared& p, const QuadDraw& q, int x, int y, int n, Pixel* out) {
  if (!p.level) {
    std::fill(out, out + n, p.solid);
    return;
  }
  const Surface& tex = *p.level;
  const auto& m = p.pix_to_texel.m;
  if (p.affine) {
    const double tx = m[0] * x + m[1] * y + m[2], ty = m[3] * x + m[4] * y + m[5];
    const std::int64_t fx = to_fixed(tx), fy = to_fixed(ty);
    const std::int64_t dfx = n > 1 ? to_fixed(m[0]) : 0, dfy = n > 1 ? to_fixed(m[3]) : 0;
    if (q.sampling == Sampling::nearest) {
      fetch_nearest(tex, fx, fy, dfx, dfy, n, out);
      return;
    }
    // Without clamping when every tap of the span lies inside the texture (32-bit coordinates then
    // suffice: sides are at most 16384 texels).
    const std::int64_t ex = fx + dfx * (n - 1), ey = fy + dfy * (n - 1);
    const std::int64_t lo_x = std::min(fx, ex) >> 16, hi_x = std::max(fx, ex) >> 16;
    const std::int64_t lo_y = std::min(fy, ey) >> 16, hi_y = std::max(fy, ey) >> 16;
    const bool inside = lo_x >= 0 && hi_x + 1 < tex.width() && lo_y >= 0 && hi_y + 1 < tex.height();
    if (inside)
      spans.fetch_bilinear(tex.row(0), tex.width(), static_cast<std::int32_t>(fx), static_cast<std::int32_t>(fy),
                           static_cast<std::int32_t>(dfx), static_cast<std::int32_t>(dfy), n, out);
    else
      fetch_bilinear_clamped(tex, fx, fy, dfx, dfy, n, out);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const double px = x + i;
    const double w = m[6] * px + m[7] * y + m[8];
    const double iw = w > 1e-12 ? 1.0 / w : 0.0;
    const std::int64_t fx = to_fixed((m[0] * px + m[1] * y + m[2]) * iw);
    const std::int64_t fy = to_fixed((m[3] * px + m[4] * y + m[5]) * iw);
    if (q.sampling == Sampling::nearest)
      fetch_nearest(tex, fx, fy, 0, 0, 1, out + i);
    else
      fetch_bilinear_clamped(tex, fx, fy, 0, 0, 1, out + i);
  }
}

inline float coverage(double e) { return static_cast<float>(std::clamp(e + 0.5, 0.0, 1.0)); }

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

void norm_coords(const Prepared& p, double x, double y, float* s, float* t) {
  const auto& m = p.pix_to_norm.m;
  const double w = p.affine ? 1.0 : m[6] * x + m[7] * y + m[8];
  const double iw = w > 1e-12 ? 1.0 / w : 0.0;
  *s = static_cast<float>((m[0] * x + m[1] * y + m[2]) * iw);
  *t = static_cast<float>((m[3] * x + m[4] * y + m[5]) * iw);
}

// A row's visible span [xs, xe) and fully covered middle [xf0, xf1), from the four edges.
struct RowSpan {
  bool visible = false;
  int xs = 0, xe = 0, xf0 = 0, xf1 = 0;
  std::array<double, 4> k{};  // the edges' constant terms on this row
};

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

// An unrotated picture's bilinear fetch in two passes: per row, the two texture rows it falls
// between are mixed once for every texel column the row needs, then each pixel mixes two neighbours
// of that mix. Every pixel's texel column and weight depend on its column alone (a table made once
// per draw), so pixels do not depend on how rows are cut into spans or bands. Edges clamp as the
// general fetch does: a column left or right of the picture repeats the outermost texel.
struct UnrotatedFetch {
  bool active = false;
  int left = 0;
  std::vector<std::int32_t> index;   // per target column: texel column, -1..width - 1
  std::vector<std::uint16_t> weight;  // per target column: 0..255
  std::vector<Pixel> mixed;           // one row's vertical mix, texel columns -1..width
  bool copies_columns = false;        // every weight 0 and columns consecutive: a row is a copy
  // The row the horizontal pass reads, texel column 0 first: `mixed` + 1, or the texture row
  // itself when the vertical weight is 0 and no column beyond the picture is read.
  const Pixel* row = nullptr;

  // Whether the quad's picture rows line up with target rows (within rounding far below a texel).
  static bool applies(const Prepared& p, const QuadDraw& q) {
    const auto& m = p.pix_to_texel.m;
    return p.level && p.affine && q.sampling == Sampling::bilinear && std::abs(m[1]) < 1e-9 && std::abs(m[3]) < 1e-9;
  }

  void prepare(const Prepared& p) {
    active = true;
    left = p.left;
    const auto& m = p.pix_to_texel.m;
    const int w = p.level->width();
    const std::size_t n = static_cast<std::size_t>(p.right - p.left);
    index.resize(n);
    weight.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t f = to_fixed(m[0] * (p.left + static_cast<double>(i)) + m[2]);
      index[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(f >> 16, -1, w - 1));
      weight[i] = static_cast<std::uint16_t>((f >> 8) & 0xff);
    }
    copies_columns = true;
    for (std::size_t i = 0; i < n && copies_columns; ++i)
      copies_columns = weight[i] == 0 && index[i] == index[0] + static_cast<std::int32_t>(i);
    mixed.resize(static_cast<std::size_t>(w) + 2);
  }

  // Mixes row y's two texture rows over the texel columns that target columns [x0, x1) read.
  void mix_row(const SpanFunctions& spans, const Prepared& p, int y, int x0, int x1) {
    const Surface& tex = *p.level;
    const int w = tex.width(), h = tex.height();
    const std::int64_t f = to_fixed(p.pix_to_texel.m[4] * y + p.pix_to_texel.m[5]);
    const std::int64_t iy = f >> 16;
    const int r0 = static_cast<int>(std::clamp<std::int64_t>(iy, 0, h - 1));
    const int r1 = static_cast<int>(std::clamp<std::int64_t>(iy + 1, 0, h - 1));
    const std::int32_t a = index[static_cast<std::size_t>(x0 - left)], b = index[static_cast<std::size_t>(x1 - 1 - left)];
    const int lo = std::min(a, b), hi = std::max(a, b) + 1;  // -1..w
    const int c0 = std::max(lo, 0), c1 = std::min(hi, w - 1);
    const std::uint32_t wy = static_cast<std::uint32_t>((f >> 8) & 0xff);
    if (wy == 0 && lo >= 0 && hi <= w - 1) {
      row = tex.row(r0);  // lerp by 0 is the top row itself
      return;
    }
    Pixel* out = mixed.data() + 1;
    row = out;
    spans.lerp_rows(tex.row(r0) + c0, tex.row(r1) + c0, wy, c1 - c0 + 1, out + c0);
    if (lo < 0) out[-1] = out[0];
    if (hi > w - 1) out[w] = out[w - 1];
  }

  void fetch(const SpanFunctions& spans, int x, int n, Pixel* out) const {
    const std::size_t i = static_cast<std::size_t>(x - left);
    if (copies_columns)
      std::copy(row + index[i], row + index[i] + n, out);  // lerp by 0 is the left texel
    else
      spans.lerp_columns(row, index.data() + i, weight.data() + i, n, out);
  }
};

void draw_rows(Surface& target, const QuadDraw& q, const Prepared& p, int y_begin, int y_end,
               const std::vector<PixelSpan>* skip, int skip_first_row) {
  const SpanFunctions& spans = span_functions();
  const auto mode = static_cast<std::size_t>(q.blend);
  const SpanBlendRgba8 blend8 = target.format() == PixelFormat::rgba8 ? spans.blend_rgba8[mode] : nullptr;
  const SpanBlendHalf blend16 = target.format() == PixelFormat::rgba_half ? spans.blend_half[mode] : nullptr;
  const bool per_pixel_cov = p.sector_mode != 0 || q.mask != nullptr;
  // Fully covered pixels of an opaque picture replace what is there: they are fetched straight
  // into the target (the normal blend would copy them unchanged).
  // So are those of an opaque colour under an opaque gradient.
  const bool opaque_source = p.level ? q.opaque_texture && p.tint[3] == 256 : alpha(p.solid) == 255;
  const bool direct = blend8 && q.blend == BlendMode::normal && opaque_source && (!p.gradient || p.gradient->opaque()) &&
                      !q.tone && !per_pixel_cov;
  alignas(16) Pixel buf[kChunk];
  // A plain colour's fully covered pixels: the same source for every chunk, filled once; opaque,
  // they are filled straight into the target.
  const bool plain_solid = !p.level && !p.gradient && !q.tone && !per_pixel_cov;
  const bool direct_solid = plain_solid && direct;
  alignas(16) Pixel solid_buf[kChunk];
  if (plain_solid && !direct_solid) std::fill(solid_buf, solid_buf + kChunk, p.solid);
  thread_local UnrotatedFetch unrotated;
  unrotated.active = false;
  if (UnrotatedFetch::applies(p, q)) unrotated.prepare(p);

  for (int y = y_begin; y < y_end; ++y) {
    const RowSpan rs = row_span(q, p, y);
    if (!rs.visible) continue;
    const int xs = rs.xs, xe = rs.xe, xf0 = rs.xf0, xf1 = rs.xf1;
    const std::array<double, 4>& k = rs.k;
    // Pixels a later opaque quad covers whole are not drawn: they would be replaced.
    PixelSpan hidden{0, 0};
    if (skip) {
      const std::size_t i = static_cast<std::size_t>(y - skip_first_row);
      if (i < skip->size()) hidden = (*skip)[i];
    }

    // Three segments: left edge, fully covered middle, right edge; only edges need edge coverage.
    // Each segment minus the hidden span: the part before it, then the part after it.
    const int seg[4] = {xs, xf0, xf1, xe};
    int piece_from[6], piece_to[6];
    int row_lo = xe, row_hi = xs;
    for (int piece = 0; piece < 6; ++piece) {
      const int sgi = piece / 2;
      int from = seg[sgi], to = seg[sgi + 1];
      if (hidden.x1 > hidden.x0) {
        if (piece % 2 == 0)
          to = std::min(to, hidden.x0);
        else
          from = std::max(from, hidden.x1);
      } else if (piece % 2 == 1) {
        to = from;
      }
      piece_from[piece] = from;
      piece_to[piece] = to;
      if (from < to) {
        row_lo = std::min(row_lo, from);
        row_hi = std::max(row_hi, to);
      }
    }
    if (row_lo >= row_hi) continue;
    if (unrotated.active) unrotated.mix_row(spans, p, y, row_lo, row_hi);

    for (int piece = 0; piece < 6; ++piece) {
    const int sgi = piece / 2;
    const int from = piece_from[piece], to = piece_to[piece];
    for (int x0 = from; x0 < to; x0 += kChunk) {
      const int n = std::min(kChunk, to - x0);
      const bool edge = sgi != 1;
      if (plain_solid && !edge) {
        if (direct_solid)
          std::fill(target.row(y) + x0, target.row(y) + x0 + n, p.solid);
        else if (blend8)
          blend8(target.row(y) + x0, solid_buf, n);
        else
          blend16(target.half_row(y) + static_cast<std::size_t>(x0) * 4, solid_buf, n);
        continue;
      }
      Pixel* out = direct && !edge ? target.row(y) + x0 : buf;
      if (unrotated.active)
        unrotated.fetch(spans, x0, n, out);
      else
        fetch_span(spans, p, q, x0, y, n, out);
      if (p.tinted) spans.tint(out, n, p.tint);
      if (p.gradient) {
        alignas(16) float s[kChunk], t[kChunk];
        for (int i = 0; i < n; ++i) norm_coords(p, x0 + i, y, s + i, t + i);
        p.gradient->apply_span(out, n, s, t);
      }
      if (out != buf) continue;
      if (q.tone)
        for (int i = 0; i < n; ++i) buf[i] = apply_tone(*q.tone, buf[i]);
      if (edge || per_pixel_cov) {
        for (int i = 0; i < n; ++i) {
          const int x = x0 + i;
          float c = 1.0f;
          if (edge) {
            for (int j = 0; j < 4; ++j) {
              const double e = p.edges[j].a * x + k[j];
              c *= q.antialias ? coverage(e) : (e >= 0 ? 1.0f : 0.0f);
            }
          }
          if (p.sector_mode != 0 && c > 0) {
            const double e0 = p.sector[0].a * x + p.sector[0].b * y + p.sector[0].c;
            const double e1 = p.sector[1].a * x + p.sector[1].b * y + p.sector[1].c;
            const float c0 = q.antialias ? coverage(e0) : (e0 >= 0 ? 1.0f : 0.0f);
            const float c1 = q.antialias ? coverage(e1) : (e1 >= 0 ? 1.0f : 0.0f);
            c *= p.sector_mode == 1 ? c0 * c1 : std::max(c0, c1);
          }
          if (q.mask && c > 0) c *= mask_coverage(*q.mask, x + 0.5, y + 0.5);
          if (!(c >= 1.0f)) buf[i] = scale_pixel(buf[i], unit_scaled(c, 255));
        }
      }
      if (blend8)
        blend8(target.row(y) + x0, buf, n);
      else
        blend16(target.half_row(y) + static_cast<std::size_t>(x0) * 4, buf, n);
    }
    }
  }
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

void set_wide_simd(bool enabled) {
#if defined(__x86_64__)
  use_span_variant(enabled ? startup_span_variant() : SpanVariant::sse2);
#else
  use_span_variant(enabled ? startup_span_variant() : SpanVariant::scalar);
#endif
}

int mip_level_for(const QuadDraw& quad) {
  Matrix3 norm;
  const auto m = pixel_to_uv(quad, &norm);
  return m ? mip_level(quad, *m) : 0;
}

void draw_quad(Surface& target, const QuadDraw& q, int row_begin, int row_end) {
  draw_quad(target, q, row_begin, row_end, nullptr);
}

void draw_quad(Surface& target, const QuadDraw& q, int row_begin, int row_end, const std::vector<PixelSpan>* hidden) {
  if (target.empty()) return;
  Prepared p;
  if (!prepare(target, q, p)) return;
  const int y0 = std::max(row_begin, p.top), y1 = std::min(row_end, p.bottom);
  if (y0 >= y1) return;
  draw_rows(target, q, p, y0, y1, hidden, row_begin);
}

bool can_hide(const QuadDraw& q) {
  return (q.texture.empty() || q.opaque_texture) && q.tint.a >= 1.0f && q.blend == BlendMode::normal && !q.clip &&
         !q.sector && !q.mask && !q.gradient && !q.tone;
}

void opaque_spans(const Surface& target, const QuadDraw& q, int row_begin, int row_end, std::vector<PixelSpan>& spans) {
  spans.assign(static_cast<std::size_t>(std::max(0, row_end - row_begin)), PixelSpan{});
  if (target.empty() || !can_hide(q)) return;
  Prepared p;
  if (!prepare(target, q, p)) return;
  for (int y = std::max(row_begin, p.top); y < std::min(row_end, p.bottom); ++y) {
    const RowSpan rs = row_span(q, p, y);
    if (rs.visible && rs.xf1 > rs.xf0) spans[static_cast<std::size_t>(y - row_begin)] = {rs.xf0, rs.xf1};
  }
}

}  // namespace kestrava::raster
