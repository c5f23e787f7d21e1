#pragma once
// Inside the raster: what the quad's files share. A draw is set up once (edges, bounds, the texel
// map, tint and sector), then drawn row by row; each row's visible and fully covered spans come
// from the edges alone, so a pixel never depends on how rows are split into bands.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/quad.h"

namespace kestrava::raster::quad_detail {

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

// The pixel-to-uv map of the quad (and the pixel-to-normalized one in *pix_to_norm); nullopt when
// the quad is flat or its transform cannot be inverted.
std::optional<Matrix3> pixel_to_uv(const QuadDraw& q, Matrix3* pix_to_norm);

// Fills p for drawing q into target; false when the draw changes no pixel.
bool prepare(const Surface& target, const QuadDraw& q, Prepared& p);

// The mip level of q's texture the pixel-to-uv map samples: floor(log2(texels per pixel)), clamped.
int mip_level(const QuadDraw& q, const Matrix3& pix_to_uv);

// 16.16 fixed point; texel coordinates beyond +-1e9 (and NaN) clamp to the edge anyway.
inline std::int64_t to_fixed(double v) {
  constexpr std::int64_t kLimit = 1'000'000'000ll * 65536;
  return clamp_cast(std::floor(v * 65536.0 + 0.5), -kLimit, kLimit);
}

// The share of a pixel on the inner side of an edge at signed distance e.
inline float coverage(double e) { return static_cast<float>(std::clamp(e + 0.5, 0.0, 1.0)); }

// The normalized quad coordinates of pixel (x, y).
inline void norm_coords(const Prepared& p, double x, double y, float* s, float* t) {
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

RowSpan row_span(const QuadDraw& q, const Prepared& p, int y);

}  // namespace kestrava::raster::quad_detail
