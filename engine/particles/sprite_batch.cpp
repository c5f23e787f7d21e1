#include "engine/particles/sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava::particles {

namespace {

constexpr int kChunk = 128;

inline raster::Pixel lerp_pixel(raster::Pixel a, raster::Pixel b, std::uint32_t w) {  // w in 0..256
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb = (((a & 0x00ff00ffu) * iw + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
  const std::uint32_t ga = (((a >> 8) & 0x00ff00ffu) * iw + ((b >> 8) & 0x00ff00ffu) * w) & 0xff00ff00u;
  return rb | ga;
}

inline raster::Pixel tinted(raster::Pixel s, const std::uint16_t* t) {
  return raster::pack((raster::red(s) * t[0] + 128) >> 8, (raster::green(s) * t[1] + 128) >> 8,
                      (raster::blue(s) * t[2] + 128) >> 8, (raster::alpha(s) * t[3] + 128) >> 8);
}

// floor and ceil without a library call (the baseline x86-64 target has no rounding instruction).
inline int floor_int(double v) {
  const int i = static_cast<int>(v);
  return i - (v < i);
}
inline int ceil_int(double v) {
  const int i = static_cast<int>(v);
  return i + (v > i);
}

// The x interval (of pixel indices) where lo < a*x + k < hi, intersected with [x0, x1); ia = 1 / a.
inline void narrow(double a, double ia, double k, double lo, double hi, int& x0, int& x1) {
  if (std::abs(a) < 1e-12) {
    if (!(k > lo && k < hi)) x1 = x0;
    return;
  }
  double p = (lo - k) * ia, q = (hi - k) * ia;
  if (p > q) std::swap(p, q);
  p = std::clamp(p, -1e9, 1e9);
  q = std::clamp(q, -1e9, 1e9);
  x0 = std::max(x0, floor_int(p) + 1);
  x1 = std::min(x1, ceil_int(q));
}

// n bilinear samples from 16.16 texel coordinates (fx, fy) on, tinted; every tap lies inside.
void fetch_tinted(const raster::Surface& tex, std::int64_t fx, std::int64_t fy, std::int64_t dfx, std::int64_t dfy,
                  int n, const std::uint16_t* tint, raster::Pixel* out) {
  const int w = tex.width();
  const raster::Pixel* base = tex.row(0);
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  const __m128i k128 = _mm_set1_epi16(128);
  const __m128i tv = _mm_set_epi16(static_cast<short>(tint[3]), static_cast<short>(tint[2]), static_cast<short>(tint[1]),
                                   static_cast<short>(tint[0]), static_cast<short>(tint[3]), static_cast<short>(tint[2]),
                                   static_cast<short>(tint[1]), static_cast<short>(tint[0]));
  // One bilinear sample in the low four 16-bit lanes.
  auto sample = [&](std::int64_t x, std::int64_t y) {
    const raster::Pixel* r0 = base + static_cast<std::ptrdiff_t>(y >> 16) * w + (x >> 16);
    const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + w)), zero);
    const __m128i wy = _mm_set1_epi16(static_cast<short>((y >> 8) & 0xff));
    const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, _mm_sub_epi16(k256, wy)), _mm_mullo_epi16(b, wy)), 8);
    const std::uint64_t wx = static_cast<std::uint64_t>((x >> 8) & 0xff) * 0x0001000100010001ull;
    const __m128i wxv = _mm_set_epi64x(static_cast<long long>(wx), static_cast<long long>(0x0100010001000100ull - wx));
    const __m128i hm = _mm_mullo_epi16(v, wxv);
    return _mm_srli_epi16(_mm_add_epi16(hm, _mm_srli_si128(hm, 8)), 8);
  };
  auto tint_pack = [&](__m128i two) {  // two samples in 8 lanes
    return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(two, tv), k128), 8), zero);
  };
  for (; i + 2 <= n; i += 2, fx += 2 * dfx, fy += 2 * dfy) {
    const __m128i a = sample(fx, fy), b = sample(fx + dfx, fy + dfy);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), tint_pack(_mm_unpacklo_epi64(a, b)));
  }
  if (i < n) out[i] = static_cast<raster::Pixel>(_mm_cvtsi128_si32(tint_pack(sample(fx, fy))));
#else
  for (; i < n; ++i, fx += dfx, fy += dfy) {
    const raster::Pixel* r0 = base + static_cast<std::ptrdiff_t>(fy >> 16) * w + (fx >> 16);
    const raster::Pixel* r1 = r0 + w;
    const auto wx = static_cast<std::uint32_t>((fx >> 8) & 0xff), wy = static_cast<std::uint32_t>((fy >> 8) & 0xff);
    out[i] = tinted(lerp_pixel(lerp_pixel(r0[0], r1[0], wy), lerp_pixel(r0[1], r1[1], wy), wx), tint);
  }
#endif
}

// Each level of a picture copied into the middle of a level one texel larger on every side, whose
// frame is transparent. Kept per picture while the picture lives.
std::shared_ptr<const std::vector<raster::Surface>> framed_levels(const std::shared_ptr<const raster::Texture>& texture) {
  struct Entry {
    std::weak_ptr<const raster::Texture> texture;
    const raster::Texture* address;
    std::shared_ptr<const std::vector<raster::Surface>> framed;
  };
  static std::mutex mutex;
  static std::vector<Entry> cache;
  std::lock_guard lock(mutex);
  std::erase_if(cache, [](const Entry& e) { return e.texture.expired(); });
  for (const Entry& e : cache)
    if (e.address == texture.get()) return e.framed;
  auto levels = std::make_shared<std::vector<raster::Surface>>();
  for (const raster::Surface& level : texture->levels) {
    raster::Surface f(level.width() + 2, level.height() + 2);
    f.clear_transparent();
    for (int y = 0; y < level.height(); ++y) std::copy(level.row(y), level.row(y) + level.width(), f.row(y + 1) + 1);
    levels->push_back(std::move(f));
  }
  cache.push_back({texture, texture.get(), levels});
  return levels;
}

// Additive blending of short spans: a saturating add per channel, as the raster's additive mode.
void add_span(raster::Pixel* dst, const raster::Pixel* src, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(a, b));
  }
  for (; i < n; ++i) {
    const __m128i r = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(dst[i])), _mm_cvtsi32_si128(static_cast<int>(src[i])));
    dst[i] = static_cast<raster::Pixel>(_mm_cvtsi128_si32(r));
  }
#else
  for (; i < n; ++i) dst[i] = raster::blend_pixel(raster::BlendMode::additive, dst[i], src[i]);
#endif
}

#if defined(__SSE2__)
// d * f / 255 per 16-bit lane, rounded like the raster's mul255.
inline __m128i mul255_lanes(__m128i d, __m128i f) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, f), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
// Premultiplied "over" of two pixels in 8 lanes (four channels each): s + d (1 - sa), saturated.
inline __m128i over_lanes(__m128i d, __m128i s) {
  __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
  a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_add_epi16(s, mul255_lanes(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
}
#endif

// Alpha blending of short spans, the raster's normal mode to the bit, two pixels at a time.
void over_span(raster::Pixel* dst, const raster::Pixel* src, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 2 <= n; i += 2) {
    const __m128i sv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_cvtsi128_si64(sv) == 0) continue;
    const __m128i dv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i r = over_lanes(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, zero));
  }
#endif
  for (; i < n; ++i)
    if (src[i] != 0) dst[i] = raster::blend_pixel(raster::BlendMode::normal, dst[i], src[i]);
}

inline std::int64_t fixed(double v) {
  const double f = std::clamp(v * 65536.0 + 0.5, -1e15, 1e15);
  const auto i = static_cast<std::int64_t>(f);
  return i - (f < static_cast<double>(i));
}
}  // namespace

SpriteBatch::SpriteBatch(std::shared_ptr<const raster::Texture> texture, raster::RectF uv, raster::BlendMode blend)
    : texture_(std::move(texture)), uv_(uv), blend_(blend) {
  if (texture_ && !texture_->levels.empty() && texture_->levels[0].format() == raster::PixelFormat::rgba8)
    framed_ = framed_levels(texture_);
}

bool SpriteBatch::add(const SpritePlacement& s, int target_width, int target_height) {
  if (!framed_) return false;
  for (float v : {s.cx, s.cy, s.ax, s.ay, s.bx, s.by})
    if (!std::isfinite(v) || std::abs(v) > 1e7f) return false;  // far beyond any target
  const double det = static_cast<double>(s.ax) * s.by - static_cast<double>(s.bx) * s.ay;
  if (!(std::abs(det) > 1e-6) || !std::isfinite(det)) return false;
  Prepared p;
  const auto f = [](float v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0f, 1.0f) * 256.0f + 0.5f); };
  const float a = std::clamp(s.tint.a, 0.0f, 1.0f);
  p.tint[0] = f(s.tint.r * a);
  p.tint[1] = f(s.tint.g * a);
  p.tint[2] = f(s.tint.b * a);
  p.tint[3] = f(a);
  if (p.tint[3] == 0) return false;

  // Pixel (centre) to the sprite's unit square: s = inverse([A B]) (P - c) + 0.5.
  const double i00 = s.by / det, i01 = -s.bx / det, i10 = -s.ay / det, i11 = s.ax / det;
  // Texels across the sprite at level 0, for the level: the larger of its two directions.
  const raster::Surface& base = texture_->levels[0];
  const double tw = base.width() * std::abs(uv_.x1 - uv_.x0), th = base.height() * std::abs(uv_.y1 - uv_.y0);
  const double per_px2 = std::max(i00 * tw * i00 * tw + i10 * th * i10 * th, i01 * tw * i01 * tw + i11 * th * i11 * th);
  // floor(log2(texels per pixel)): each level halves the texels.
  int level = 0;
  const int last_level = static_cast<int>(texture_->levels.size()) - 1;
  for (double reach = 4; level < last_level && per_px2 >= reach; reach *= 4) ++level;
  p.level = level;
  const raster::Surface& tex = texture_->levels[level];
  const double W = tex.width(), H = tex.height();
  // texel = (uv0 + s * (uv1 - uv0)) * size - 0.5, with s from the pixel centre (x + 0.5, y + 0.5).
  const double su = (uv_.x1 - uv_.x0) * W, sv = (uv_.y1 - uv_.y0) * H;
  // + 1: coordinates in the framed level.
  const double ou = uv_.x0 * W + 0.5 + 0.5 * su, ov = uv_.y0 * H + 0.5 + 0.5 * sv;
  const double ox = 0.5 - s.cx, oy = 0.5 - s.cy;
  p.m[0] = i00 * su;
  p.m[1] = i01 * su;
  p.m[2] = (i00 * ox + i01 * oy) * su + ou;
  p.m[3] = i10 * sv;
  p.m[4] = i11 * sv;
  p.m[5] = (i10 * ox + i11 * oy) * sv + ov;
  p.inv_m0 = std::abs(p.m[0]) < 1e-12 ? 0 : 1 / p.m[0];
  p.inv_m3 = std::abs(p.m[3]) < 1e-12 ? 0 : 1 / p.m[3];

  // The pixel box: the corners, widened by the border texel's reach.
  const double hx = 0.5 * (std::abs(s.ax) + std::abs(s.bx)), hy = 0.5 * (std::abs(s.ay) + std::abs(s.by));
  // One texel of the current level, in pixels, along each of the sprite's axes.
  const double grow = std::sqrt(static_cast<double>(s.ax) * s.ax + static_cast<double>(s.ay) * s.ay) / std::max(1e-6, std::abs(su)) +
                      std::sqrt(static_cast<double>(s.bx) * s.bx + static_cast<double>(s.by) * s.by) / std::max(1e-6, std::abs(sv));
  const double rx = std::min(hx + grow + 1, 1e7), ry = std::min(hy + grow + 1, 1e7);
  p.left = std::max(0, floor_int(s.cx - rx));
  p.right = std::min(target_width, ceil_int(s.cx + rx));
  p.top = std::max(0, floor_int(s.cy - ry));
  p.bottom = std::min(target_height, ceil_int(s.cy + ry));
  if (p.left >= p.right || p.top >= p.bottom) return false;
  const auto index = static_cast<std::uint32_t>(sprites_.size());
  sprites_.push_back(p);
  const auto last = static_cast<std::size_t>((p.bottom - 1) / kSliceRows);
  if (slices_.size() <= last) slices_.resize(last + 1);
  for (std::size_t i = static_cast<std::size_t>(p.top / kSliceRows); i <= last; ++i) slices_[i].push_back(index);
  return true;
}

void SpriteBatch::draw_rows(raster::Surface& target, int row_begin, int row_end) const {
  if (sprites_.empty() || target.empty()) return;
  const bool rgba8 = target.format() == raster::PixelFormat::rgba8;
  const raster::SpanBlendRgba8 blend8 =
      !rgba8                                  ? nullptr
      : blend_ == raster::BlendMode::additive ? add_span
      : blend_ == raster::BlendMode::normal   ? over_span
                                              : raster::span_blend_rgba8(blend_);
  const raster::SpanBlendHalf blend16 = rgba8 ? nullptr : raster::span_blend_half(blend_);
  alignas(16) raster::Pixel buf[kChunk];
  const int width = target.width();

  const int first = std::max(0, row_begin) / kSliceRows;
  const int end = std::min(static_cast<int>(slices_.size()), (row_end + kSliceRows - 1) / kSliceRows);
  for (int slice = first; slice < end; ++slice)
  for (const std::uint32_t index : slices_[static_cast<std::size_t>(slice)]) {
    const Prepared& p = sprites_[index];
    const int y0 = std::max({row_begin, p.top, slice * kSliceRows});
    const int y1 = std::min({row_end, p.bottom, (slice + 1) * kSliceRows});
    if (y0 >= y1) continue;
    const raster::Surface& tex = (*framed_)[static_cast<std::size_t>(p.level)];
    // Samples whose four taps lie in the framed level (a margin keeps the fixed-point steps inside).
    constexpr double kMargin = 0.01;
    const double hi_u = tex.width() - 1 - kMargin, hi_v = tex.height() - 1 - kMargin;
    const auto& m = p.m;
    const std::int64_t dfx = fixed(m[0]), dfy = fixed(m[3]);
    for (int y = y0; y < y1; ++y) {
      int xs = p.left, xe = std::min(p.right, width);
      const double ku = m[1] * y + m[2], kv = m[4] * y + m[5];
      narrow(m[0], p.inv_m0, ku, kMargin, hi_u, xs, xe);
      narrow(m[3], p.inv_m3, kv, kMargin, hi_v, xs, xe);
      for (int x0 = xs; x0 < xe; x0 += kChunk) {
        const int n = std::min(kChunk, xe - x0);
        // The start from doubles, so every band and split agrees.
        fetch_tinted(tex, fixed(m[0] * x0 + ku), fixed(m[3] * x0 + kv), dfx, dfy, n, p.tint, buf);
        if (blend8)
          blend8(target.row(y) + x0, buf, n);
        else
          blend16(target.half_row(y) + static_cast<std::size_t>(x0) * 4, buf, n);
      }
    }
  }
}

}  // namespace kestrava::particles
