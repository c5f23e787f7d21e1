#include "engine/raster/quad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/pixel_ops.h"
#include "engine/raster/quad_setup.h"
#include "engine/raster/spans.h"

namespace kestrava::raster {

using namespace quad_detail;

namespace {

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

void fetch_span(const SpanFunctions& spans, const Prepared& p, const QuadDraw& q, int x, int y, int n, Pixel* out) {
  if (!p.level) {
    std::fill(out, out + n, p.solid);
    return;
  }
  const Surface& tex = *p.level;
  const auto& m = p.pix_to_texel.m;
  if (p.affine) {
    // The texel steps from a column that is a multiple of kChunk, so that a pixel's texel does not
    // depend on where its span begins (a later opaque quad may cut a row anywhere).
    const int anchor = x - ((x % kChunk) + kChunk) % kChunk;
    if (x + n > anchor + kChunk) {
      const int first = anchor + kChunk - x;
      fetch_span(spans, p, q, x, y, first, out);
      fetch_span(spans, p, q, x + first, y, n - first, out + first);
      return;
    }
    const double ax = m[0] * anchor + m[1] * y + m[2], ay = m[3] * anchor + m[4] * y + m[5];
    const std::int64_t step_x = to_fixed(m[0]), step_y = to_fixed(m[3]);
    const std::int64_t fx = to_fixed(ax) + step_x * (x - anchor), fy = to_fixed(ay) + step_y * (x - anchor);
    const std::int64_t dfx = n > 1 ? step_x : 0, dfy = n > 1 ? step_y : 0;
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
