#include "engine/particles/sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/spans.h"

namespace kestrava::particles {

namespace {

constexpr int kChunk = 128;

// The x interval (of pixel indices) where lo < a*x + k < hi, intersected with [x0, x1); ia = 1 / a.
inline void narrow(double a, double ia, double k, double lo, double hi, int& x0, int& x1) {
  if (std::abs(a) < 1e-12) {
    if (!(k > lo && k < hi)) x1 = x0;
    return;
  }
  double p = (lo - k) * ia, q = (hi - k) * ia;
  if (p > q) std::swap(p, q);
  x0 = std::max(x0, raster::floor_pixel(p) + 1);
  x1 = std::min(x1, raster::ceil_pixel(q));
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

inline std::int64_t fixed(double v) {
  constexpr std::int64_t kLimit = 1'000'000'000'000'000;
  const double f = v * 65536.0 + 0.5;
  const auto i = raster::clamp_cast(f, -kLimit, kLimit);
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
  const auto f = [](float v) { return static_cast<std::uint16_t>(raster::unit_scaled(v, 256)); };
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
  p.left = std::max(0, raster::floor_pixel(s.cx - rx));
  p.right = std::min(target_width, raster::ceil_pixel(s.cx + rx));
  p.top = std::max(0, raster::floor_pixel(s.cy - ry));
  p.bottom = std::min(target_height, raster::ceil_pixel(s.cy + ry));
  if (p.left >= p.right || p.top >= p.bottom) return false;
  const auto index = static_cast<std::uint32_t>(sprites_.size());
  sprites_.push_back(p);
  const auto last = static_cast<std::size_t>((p.bottom - 1) / kSliceRows);
  if (slices_.size() <= last) slices_.resize(last + 1);
  for (std::size_t i = static_cast<std::size_t>(p.top / kSliceRows); i <= last; ++i) slices_[i].push_back(index);
  return true;
}

void SpriteBatch::set_clip(std::optional<raster::RectI> clip, std::vector<raster::MaskLayer> masks) {
  clip_ = clip;
  masks_ = std::move(masks);
  std::erase_if(masks_, [](const raster::MaskLayer& m) { return !m.picture; });
}

void SpriteBatch::draw_rows(raster::Surface& target, int row_begin, int row_end) const {
  if (sprites_.empty() || target.empty()) return;
  int clip_x0 = 0, clip_x1 = target.width();
  if (clip_) {
    row_begin = std::max(row_begin, clip_->y0);
    row_end = std::min(row_end, clip_->y1);
    clip_x0 = std::max(clip_x0, clip_->x0);
    clip_x1 = std::min(clip_x1, clip_->x1);
    if (row_begin >= row_end || clip_x0 >= clip_x1) return;
  }
  std::vector<raster::AlphaMask> chain;
  for (const raster::MaskLayer& m : masks_) chain.push_back({m.picture.get(), m.target_to_mask, nullptr});
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].outer = &chain[i + 1];
  const raster::AlphaMask* mask = chain.empty() ? nullptr : &chain.front();
  const bool rgba8 = target.format() == raster::PixelFormat::rgba8;
  const raster::SpanFunctions& spans = raster::span_functions();
  const auto mode = static_cast<std::size_t>(blend_);
  const raster::SpanSampleBlend sample_blend8 = rgba8 ? spans.sample_blend[mode] : nullptr;
  const raster::SpanBlendHalf blend16 = rgba8 ? nullptr : spans.blend_half[mode];
  const raster::SpanBlendRgba8 blend8 = rgba8 ? spans.blend_rgba8[mode] : nullptr;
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
    // Every tap lies in the framed level (sides of at most 16386 texels), so 16.16 coordinates and
    // the steps between taps fit 32 bits.
    const std::int64_t dfx = fixed(m[0]), dfy = fixed(m[3]);
    for (int y = y0; y < y1; ++y) {
      int xs = std::max(p.left, clip_x0), xe = std::min({p.right, width, clip_x1});
      const double ku = m[1] * y + m[2], kv = m[4] * y + m[5];
      narrow(m[0], p.inv_m0, ku, kMargin, hi_u, xs, xe);
      narrow(m[3], p.inv_m3, kv, kMargin, hi_v, xs, xe);
      for (int x0 = xs; x0 < xe; x0 += kChunk) {
        const int n = std::min(kChunk, xe - x0);
        // The start from doubles, so every band and split agrees.
        const auto fx = static_cast<std::int32_t>(fixed(m[0] * x0 + ku));
        const auto fy = static_cast<std::int32_t>(fixed(m[3] * x0 + kv));
        const auto step = [n](std::int64_t d) { return n > 1 ? static_cast<std::int32_t>(d) : 0; };
        if (sample_blend8 && !mask) {
          sample_blend8(tex.row(0), tex.width(), fx, fy, step(dfx), step(dfy), n, p.tint, target.row(y) + x0);
          continue;
        }
        spans.fetch_bilinear_tinted(tex.row(0), tex.width(), fx, fy, step(dfx), step(dfy), n, p.tint, buf);
        if (mask)
          for (int i = 0; i < n; ++i) {
            const float c = raster::mask_coverage(*mask, x0 + i + 0.5, y + 0.5);
            if (!(c >= 1.0f)) buf[i] = raster::scale_pixel(buf[i], raster::unit_scaled(c, 255));
          }
        if (blend8)
          blend8(target.row(y) + x0, buf, n);
        else
          blend16(target.half_row(y) + static_cast<std::size_t>(x0) * 4, buf, n);
      }
    }
  }
}

}  // namespace kestrava::particles
