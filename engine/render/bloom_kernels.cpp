#include "engine/render/bloom_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/raster/blur_spans.h"
#include "engine/raster/clamp_cast.h"
#include "engine/raster/half_float.h"
#include "engine/render/float_image.h"
#include "engine/render/render_images.h"
#include "engine/render/renderer.h"
#include "engine/render/row_sampler.h"
#include "platform/rendering.h"

namespace kestrava::render {

namespace {

// ---- Rows --------------------------------------------------------------------------------------------

// Rows in and out as premultiplied floats, written as plain loops over channels so the compiler
// vectorises them (this file is built for that; see CMakeLists.txt). Same values as load_row.
void load_floats(const raster::Surface& s, int y, float* out) {
  const std::size_t n = static_cast<std::size_t>(s.width()) * 4;
  if (s.format() == raster::PixelFormat::rgba_half) {
    raster::halves_to_floats(s.half_row(y), out, n);
    return;
  }
  if (s.format() == raster::PixelFormat::rgba_unorm16) {
    raster::blur_functions().to_floats(s.unorm16_row(y), out, n);
    return;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.row(y));
  for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<float>(bytes[j]) * (1.0f / 255.0f);
}

// RGBA8 keeps each value in 0..1 (no number: 0) and colour within alpha, as store_row does.
void store_floats(raster::Surface& s, int y, const float* in) {
  const std::size_t w = static_cast<std::size_t>(s.width());
  if (s.format() == raster::PixelFormat::rgba_half) {
    raster::floats_to_halves(in, s.half_row(y), w * 4);
    return;
  }
  if (s.format() == raster::PixelFormat::rgba_unorm16) {
    raster::blur_functions().from_floats(in, s.unorm16_row(y), w * 4);
    return;
  }
  raster::blur_functions().store_rgba8(in, reinterpret_cast<std::uint8_t*>(s.row(y)), w);
}

// A half-float work target is written as unorm16, the form the blur kernels read without
// converting (its values are all in 0..1: the bright pass and the blurs make no others).
void keep_as_unorm16(raster::Surface& s) {
  if (s.format() == raster::PixelFormat::rgba_half) s.retype_16bit(raster::PixelFormat::rgba_unorm16);
}

// ---- Blur steps ------------------------------------------------------------------------------------

constexpr int kMaxRingRows = 512;

struct WeightedTexel {
  int dx = 0, dy = 0;
  float weight = 0;
};

// The four texels of a bilinear sample at (ox, oy) texels from a pixel, each weighted by `scale`.
// Offsets beyond the image land on its edge texels either way, so they are bounded (and a value
// that is no number reads as 0) before the cast.
void add_tap(std::vector<WeightedTexel>& out, float ox, float oy, float scale, int w, int h) {
  const auto bound = [](float v, int n) {
    if (!(v == v)) return 0.0f;
    return std::clamp(v, -static_cast<float>(n) - 1, static_cast<float>(n));
  };
  ox = bound(ox, w);
  oy = bound(oy, h);
  const float fx = std::floor(ox), fy = std::floor(oy);
  const float wx = ox - fx, wy = oy - fy;
  const int dx = raster::to_pixel(fx), dy = raster::to_pixel(fy);
  const float ws[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
  for (int j = 0; j < 4; ++j) {
    const int tx = dx + (j & 1), ty = dy + (j >> 1);
    auto same = std::find_if(out.begin(), out.end(), [&](const WeightedTexel& t) { return t.dx == tx && t.dy == ty; });
    if (same != out.end())
      same->weight += ws[j] * scale;
    else
      out.push_back({tx, ty, ws[j] * scale});
  }
}

// A stencil in 65536ths: weights rounded, their sum made exactly 1, texels without weight dropped.
struct Stencil {
  std::vector<int> dx, dy;
  std::vector<std::uint16_t> weight;
  int min_dx = 0, max_dx = 0, min_dy = 0, max_dy = 0;
};

Stencil quantise(const std::vector<WeightedTexel>& texels) {
  std::vector<std::int64_t> q(texels.size());
  std::int64_t sum = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < texels.size(); ++i) {
    q[i] = raster::unit_scaled(texels[i].weight, 65536);
    sum += q[i];
    if (q[i] > q[largest]) largest = i;
  }
  if (!q.empty()) q[largest] += 65536 - sum;
  Stencil s;
  for (std::size_t i = 0; i < texels.size(); ++i) {
    const std::int64_t v = std::clamp<std::int64_t>(q[i], 0, 65535);
    if (v == 0) continue;
    s.dx.push_back(texels[i].dx);
    s.dy.push_back(texels[i].dy);
    s.weight.push_back(static_cast<std::uint16_t>(v));
    s.min_dx = std::min(s.min_dx, texels[i].dx);
    s.max_dx = std::max(s.max_dx, texels[i].dx);
    s.min_dy = std::min(s.min_dy, texels[i].dy);
    s.max_dy = std::max(s.max_dy, texels[i].dy);
  }
  return s;
}

// Runs the stencil over a same-size source into dst. Each band keeps a ring of the source rows its
// texels reach, converted once to fixed point and padded with copies of the edge pixels, so the
// inner loop never clamps.
void run_stencil(const raster::Surface& src, raster::Surface& dst, const Stencil& st) {
  const int w = src.width(), h = src.height();
  if (w == 0 || h == 0) return;
  const raster::BlurFunctions& f = raster::blur_functions();
  const int pad_l = std::max(0, -st.min_dx), pad_r = std::max(0, st.max_dx);
  const int span = w + pad_l + pad_r;
  const int ring = st.max_dy - st.min_dy + 1;
  const int taps = static_cast<int>(st.weight.size());
  render_thread_pool().run_bands(h, [&](int y0, int y1) {
    const std::size_t n = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint16_t> rows(static_cast<std::size_t>(span) * 4 * ring);
    std::vector<int> held(static_cast<std::size_t>(ring), std::numeric_limits<int>::min());
    std::vector<float> floats(n);
    std::vector<std::uint16_t> out(n);
    std::vector<const std::uint16_t*> ptr(static_cast<std::size_t>(taps));
    const auto fill = [&](int v, int slot) {
      if (held[slot] == v) return;
      held[slot] = v;
      std::uint16_t* r = rows.data() + static_cast<std::size_t>(slot) * span * 4;
      const int sy = std::clamp(v, 0, h - 1);
      if (src.format() == raster::PixelFormat::rgba_unorm16) {
        std::copy(src.unorm16_row(sy), src.unorm16_row(sy) + n, r + pad_l * 4);
      } else if (src.format() == raster::PixelFormat::rgba_half) {
        f.from_halves(src.half_row(sy), r + pad_l * 4, n);
      } else {
        load_floats(src, sy, floats.data());
        f.from_floats(floats.data(), r + pad_l * 4, n);
      }
      for (int x = 0; x < pad_l; ++x) std::copy(r + pad_l * 4, r + pad_l * 4 + 4, r + x * 4);
      std::uint16_t* last = r + (pad_l + w - 1) * 4;
      for (int x = 1; x <= pad_r; ++x) std::copy(last, last + 4, last + x * 4);
    };
    // Row v lives in slot v mod ring; first is the slot of the band's top row less min_dy, moved on
    // a row at a time (no division in the loop).
    const auto wrap = [&](int slot) { return slot >= ring ? slot - ring : slot; };
    int first = (((y0 + st.min_dy) % ring) + ring) % ring;
    for (int y = y0; y < y1; ++y, first = wrap(first + 1)) {
      for (int r = 0; r < ring; ++r) fill(y + st.min_dy + r, wrap(first + r));
      for (int e = 0; e < taps; ++e)
        ptr[e] = rows.data() + static_cast<std::size_t>(wrap(first + st.dy[e] - st.min_dy)) * span * 4 +
                 (pad_l + st.dx[e]) * 4;
      if (dst.format() == raster::PixelFormat::rgba_unorm16) {
        f.stencil_row(ptr.data(), st.weight.data(), taps, 0, n, dst.unorm16_row(y));
        continue;
      }
      f.stencil_row(ptr.data(), st.weight.data(), taps, 0, n, out.data());
      if (dst.format() == raster::PixelFormat::rgba_half) {
        f.to_halves(out.data(), dst.half_row(y), n);
      } else {
        f.to_floats(out.data(), floats.data(), n);
        store_floats(dst, y, floats.data());
      }
    }
  });
}

// The taps of a blur step, each a quarter of the mean.
std::vector<WeightedTexel> blur_texels(const Vec4& o, float scale, int w, int h) {
  std::vector<WeightedTexel> t;
  add_tap(t, o.x, o.y, 0.25f * scale, w, h);
  add_tap(t, -o.x, -o.y, 0.25f * scale, w, h);
  add_tap(t, o.z, o.w, 0.25f * scale, w, h);
  add_tap(t, -o.z, -o.w, 0.25f * scale, w, h);
  return t;
}

// Between images of different sizes (a pass used outside the chain): the four samples at the
// destination pixel's place in the source, in floats.
void resampled_blur(const PassContext& ctx, const Vec4& o, float k) {
  const raster::Surface& src = ctx.source;
  raster::Surface& dst = ctx.destination;
  const int sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
  const FloatImage img(src);
  const auto sample = [&](float tx, float ty, float* out) { img.sample(tx, ty, out); };
  const auto bounded = [](float v, int n) { return v == v ? std::clamp(v, -2.0f * n, 2.0f * n) : 0.0f; };
  const float ox = bounded(o.x, sw), oy = bounded(o.y, sh), oz = bounded(o.z, sw), ow = bounded(o.w, sh);
  const float sx = static_cast<float>(sw) / dw, sy = static_cast<float>(sh) / dh;
  render_thread_pool().run_bands(dh, [&](int y0, int y1) {
    std::vector<float> row(static_cast<std::size_t>(dw) * 4);
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < dw; ++x) {
        const float tx = (x + 0.5f) * sx, ty = (y + 0.5f) * sy;
        float plain[4], a[4], b[4], c[4], d[4];
        sample(tx, ty, plain);
        sample(tx + ox, ty + oy, a);
        sample(tx - ox, ty - oy, b);
        sample(tx + oz, ty + ow, c);
        sample(tx - oz, ty - ow, d);
        float* out = &row[static_cast<std::size_t>(x) * 4];
        for (int i = 0; i < 4; ++i) {
          const float blurred = (a[i] + b[i] + c[i] + d[i]) * 0.25f;
          out[i] = std::clamp(plain[i] + (blurred - plain[i]) * k, 0.0f, 1.0f);
        }
      }
      raster::store_row(dst, y, row.data());
    }
  });
}

void blur(const PassContext& ctx, float k) {
  const Vec4 o = ctx.material.get_vector("_Param0", {});
  const int w = ctx.source.width(), h = ctx.source.height();
  if (w != ctx.destination.width() || h != ctx.destination.height()) {
    resampled_blur(ctx, o, k);
    return;
  }
  // The partial step as one stencil: k of the step's taps and the rest on the pixel itself.
  std::vector<WeightedTexel> texels = blur_texels(o, k, w, h);
  if (k < 1) {
    auto centre = std::find_if(texels.begin(), texels.end(), [](const WeightedTexel& t) { return t.dx == 0 && t.dy == 0; });
    if (centre != texels.end())
      centre->weight += 1 - k;
    else
      texels.push_back({0, 0, 1 - k});
  }
  const Stencil st = quantise(texels);
  // Offsets near the image's size would need rings of most of its rows: sampled directly instead.
  if (st.max_dy - st.min_dy > kMaxRingRows) {
    resampled_blur(ctx, o, k);
    return;
  }
  keep_as_unorm16(ctx.destination);
  run_stencil(ctx.source, ctx.destination, st);
}

float step_weight(const Material& m) {
  const float k = material_scalar(m, "_Param2", 1);
  return k == k ? std::clamp(k, 0.0f, 1.0f) : 0.0f;
}

// ---- Per-pixel passes --------------------------------------------------------------------------------

RenderTexture* material_image(const Material& m, std::string_view name) {
  return dynamic_cast<RenderTexture*>(m.get_texture(name).get());
}

// c += g, or screened: c + g - c min(g, 1), with g = (medium ax + large ay) tint per channel; the
// tint's fourth channel is 0, so alpha stays the frame's.
template <bool kMedium, bool kLarge, bool kScreen>
void composite_row(float* c, const float* m, const float* l, float ax, float ay, const float* tint4, std::size_t n) {
  for (std::size_t x = 0; x < n; x += 4)
    for (int i = 0; i < 4; ++i) {
      float g = 0;
      if constexpr (kMedium) g += m[x + i] * ax;
      if constexpr (kLarge) g += l[x + i] * ay;
      g *= tint4[i];
      if constexpr (kScreen)
        c[x + i] = c[x + i] + g - c[x + i] * std::min(g, 1.0f);
      else
        c[x + i] = c[x + i] + g;
    }
}

using CompositeRow = void (*)(float*, const float*, const float*, float, float, const float*, std::size_t);
CompositeRow composite_row_for(bool medium, bool large, bool screen) {
  static constexpr CompositeRow rows[8] = {
      composite_row<false, false, false>, composite_row<false, false, true>, composite_row<false, true, false>,
      composite_row<false, true, true>,   composite_row<true, false, false>, composite_row<true, false, true>,
      composite_row<true, true, false>,   composite_row<true, true, true>};
  return rows[(medium ? 4 : 0) + (large ? 2 : 0) + (screen ? 1 : 0)];
}

// Amounts and tints come from theme data: bounded, and no number counts as 0, so the glow stays a
// number.
float bounded_weight(float v) { return v == v ? std::clamp(v, -1e6f, 1e6f) : 0.0f; }

// An RGBA8 frame into an RGBA8 destination of its size: each row in one vector loop of the widest
// variant, the glows read as the separable samplers give them.
void composite_rgba8(const PassContext& ctx, const RowSampler* medium, const RowSampler* large, const float* wm,
                     const float* wl, bool screen) {
  raster::Surface& dst = ctx.destination;
  const raster::BlurFunctions& f = raster::blur_functions();
  render_thread_pool().run_bands(dst.height(), [&](int y0, int y1) {
    const std::size_t n = static_cast<std::size_t>(dst.width()) * 4;
    std::vector<float> ms(medium ? n : 0), ls(large ? n : 0);
    std::unique_ptr<RowSampler::Rows> mr, lr;
    if (medium) mr = std::make_unique<RowSampler::Rows>(*medium);
    if (large) lr = std::make_unique<RowSampler::Rows>(*large);
    for (int y = y0; y < y1; ++y) {
      raster::GlowRow glows[2];
      int count = 0;
      if (medium) {
        glows[count].weight = wm;
        medium->sample_row_pair(*mr, y, ms.data(), glows[count].upper, glows[count].lower, glows[count].down);
        ++count;
      }
      if (large) {
        glows[count].weight = wl;
        large->sample_row_pair(*lr, y, ls.data(), glows[count].upper, glows[count].lower, glows[count].down);
        ++count;
      }
      f.glow_over_rgba8(reinterpret_cast<const std::uint8_t*>(ctx.source.row(y)), glows, count, screen,
                        reinterpret_cast<std::uint8_t*>(dst.row(y)), static_cast<std::size_t>(dst.width()));
    }
  });
}

// A glow's four weights in the fixed-point composite's terms; false when one is outside 0..1.
bool fixed_weights(const float* w, std::uint16_t* out) {
  for (int i = 0; i < 4; ++i) {
    if (!(w[i] >= 0 && w[i] <= 1)) return false;
    out[i] = static_cast<std::uint16_t>(std::lround(static_cast<double>(w[i]) * (255.0 * 256.0 * 65536.0 / 65535.0)));
  }
  return true;
}

// Where destination index i of n falls over a source of m texels: the texel pair and the second's
// weight in 65536ths, as bilinear sampling places it.
struct AxisTap {
  int a = 0, b = 0;
  std::uint32_t weight = 0;
};
AxisTap axis_tap(int i, int n, int m) {
  const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * static_cast<float>(m) - 0.5f;
  const float f = std::floor(t);
  const int k = static_cast<int>(std::clamp(f, -1.0f, static_cast<float>(m)));
  AxisTap tap{std::clamp(k, 0, m - 1), std::clamp(k + 1, 0, m - 1), 0};
  tap.weight = static_cast<std::uint32_t>(std::lround(std::clamp(t - f, 0.0f, 1.0f) * 65536.0f));
  return tap;
}

// A glow smaller than the frame, enlarged in whole numbers: each source row is lerped across to the
// frame's width once (kept for the rows below that need it), then the frame row takes the two
// nearest such rows as two glows weighted by how far down it lies.
class EnlargedGlow {
 public:
  EnlargedGlow(const raster::Surface& glow, int dw, int dh) : g_(glow), dw_(dw), dh_(dh), across_(static_cast<std::size_t>(dw)) {
    for (int x = 0; x < dw; ++x) across_[x] = axis_tap(x, dw, glow.width());
  }
  bool same_size() const { return g_.width() == dw_ && g_.height() == dh_; }
  AxisTap down(int y) const { return axis_tap(y, dh_, g_.height()); }

  // Source row v lerped across, in one of a band's two slots.
  struct Rows {
    std::vector<std::uint16_t> row[2];
    int index[2] = {-1, -1};
  };
  const std::uint16_t* across(Rows& rows, int v) const {
    for (int i = 0; i < 2; ++i)
      if (rows.index[i] == v) return rows.row[i].data();
    const int slot = rows.index[0] < rows.index[1] ? 0 : 1;
    std::vector<std::uint16_t>& out = rows.row[slot];
    out.resize(static_cast<std::size_t>(dw_) * 4);
    const std::uint16_t* in = g_.unorm16_row(v);
    for (int x = 0; x < dw_; ++x) {
      const AxisTap& t = across_[x];
      const std::uint16_t* a = in + t.a * 4;
      const std::uint16_t* b = in + t.b * 4;
      for (int i = 0; i < 4; ++i)
        out[x * 4 + i] = static_cast<std::uint16_t>((a[i] * (65536 - t.weight) + b[i] * t.weight) >> 16);
    }
    rows.index[slot] = v;
    return out.data();
  }
  const std::uint16_t* row(int y) const { return g_.unorm16_row(y); }

 private:
  const raster::Surface& g_;
  int dw_, dh_;
  std::vector<AxisTap> across_;
};

// An RGBA8 frame with glows kept as unorm16, in 8.8 fixed point: the glows are read as they are
// stored (enlarged in whole numbers when smaller), with no conversion to floats. False when the
// images or weights do not allow it.
bool composite_fixed(const PassContext& ctx, RenderTexture* medium_rt, RenderTexture* large_rt, const float* wm,
                     const float* wl, bool screen) {
  raster::Surface& dst = ctx.destination;
  const int dw = dst.width(), dh = dst.height();
  std::vector<EnlargedGlow> glows;
  glows.reserve(2);
  std::uint16_t weights[8];
  for (auto [rt, w] : {std::pair{medium_rt, wm}, std::pair{large_rt, wl}}) {
    if (!rt) continue;
    const raster::Surface& g = stored_surface_of(*rt);
    if (g.format() != raster::PixelFormat::rgba_unorm16 || g.empty() || g.width() > dw || g.height() > dh ||
        !fixed_weights(w, weights + glows.size() * 4))
      return false;
    glows.emplace_back(g, dw, dh);
  }
  const int count = static_cast<int>(glows.size());
  const raster::BlurFunctions& f = raster::blur_functions();
  render_thread_pool().run_bands(dh, [&](int y0, int y1) {
    EnlargedGlow::Rows rows[2];
    for (int y = y0; y < y1; ++y) {
      // Each enlarged glow is two: its upper and lower rows, weighted by 1 - down and down.
      const std::uint16_t* taps[4] = {};
      std::uint16_t tap_weights[16];
      int n = 0;
      for (int k = 0; k < count; ++k) {
        const EnlargedGlow& g = glows[k];
        if (g.same_size()) {
          taps[n] = g.row(y);
          std::copy_n(weights + k * 4, 4, tap_weights + n * 4);
          ++n;
          continue;
        }
        const AxisTap d = g.down(y);
        taps[n] = g.across(rows[k], d.a);
        taps[n + 1] = g.across(rows[k], d.b);
        for (int i = 0; i < 4; ++i) {
          const std::uint32_t w = weights[k * 4 + i];
          tap_weights[n * 4 + i] = static_cast<std::uint16_t>((w * (65536 - d.weight) + 32768) >> 16);
          tap_weights[(n + 1) * 4 + i] = static_cast<std::uint16_t>((w * d.weight + 32768) >> 16);
        }
        n += 2;
      }
      f.glow_over_rgba8_fixed(reinterpret_cast<const std::uint8_t*>(ctx.source.row(y)), taps, tap_weights, n, screen,
                              reinterpret_cast<std::uint8_t*>(dst.row(y)), static_cast<std::size_t>(dw));
    }
  });
  return true;
}

void composite(const PassContext& ctx, bool screen) {
  raster::Surface& dst = ctx.destination;
  const int dw = dst.width(), dh = dst.height();
  RenderTexture* medium_rt = material_image(ctx.material, "_MediumBloom");
  RenderTexture* large_rt = material_image(ctx.material, "_LargeBloom");
  const RowSampler frame(ctx.source, dw, dh);
  std::unique_ptr<RowSampler> medium, large;
  // The glows are enlarged at low quality: lerped across once per source row.
  if (medium_rt) medium = std::make_unique<RowSampler>(stored_surface_of(*medium_rt), dw, dh, RowSampler::Form::separable);
  if (large_rt) large = std::make_unique<RowSampler>(stored_surface_of(*large_rt), dw, dh, RowSampler::Form::separable);
  const Vec4 amounts = ctx.material.get_vector("_Param0", {});
  const Vec4 tint = ctx.material.get_vector("_Param1", {1, 1, 1, 1});
  const float tint4[4] = {tint.x, tint.y, tint.z, 0};
  if (frame.same_size() && ctx.source.format() == raster::PixelFormat::rgba8 &&
      dst.format() == raster::PixelFormat::rgba8) {
    const float ax = bounded_weight(amounts.x), ay = bounded_weight(amounts.y);
    float wm[4], wl[4];
    for (int i = 0; i < 4; ++i) {
      wm[i] = bounded_weight(ax * bounded_weight(tint4[i]));
      wl[i] = bounded_weight(ay * bounded_weight(tint4[i]));
    }
    if (composite_fixed(ctx, medium_rt, large_rt, wm, wl, screen)) return;
    composite_rgba8(ctx, medium.get(), large.get(), wm, wl, screen);
    return;
  }
  // One loop per case, so each is a straight vector loop.
  const CompositeRow row_fn = composite_row_for(medium != nullptr, large != nullptr, screen);
  render_thread_pool().run_bands(dh, [&](int y0, int y1) {
    const std::size_t n = static_cast<std::size_t>(dw) * 4;
    std::vector<float> c(n), m(medium ? n : 0), l(large ? n : 0);
    RowSampler::Rows fr(frame);
    std::unique_ptr<RowSampler::Rows> mr, lr;
    if (medium) mr = std::make_unique<RowSampler::Rows>(*medium);
    if (large) lr = std::make_unique<RowSampler::Rows>(*large);
    for (int y = y0; y < y1; ++y) {
      if (frame.same_size())
        load_floats(ctx.source, y, c.data());
      else
        frame.sample_row(fr, y, c.data());
      if (medium) medium->sample_row(*mr, y, m.data());
      if (large) large->sample_row(*lr, y, l.data());
      const float* mp = medium ? m.data() : nullptr;
      const float* lp = large ? l.data() : nullptr;
      row_fn(c.data(), mp, lp, amounts.x, amounts.y, tint4, n);
      for (std::size_t i = 3; i < n; i += 4) c[i] = std::clamp(c[i], 0.0f, 1.0f);
      store_floats(dst, y, c.data());
    }
  });
}

}  // namespace

void bloom_blur_step(const PassContext& ctx) { blur(ctx, 1); }

void bloom_last_blur_step(const PassContext& ctx) { blur(ctx, step_weight(ctx.material)); }

// The bright pass in whole numbers: each value less the threshold (both in 65535ths), alpha 1. One
// uniform loop the vectoriser takes, then alpha.
void bright_row_rgba8(const std::uint8_t* __restrict in, std::uint16_t* __restrict out, std::size_t n, int threshold) {
  if (threshold >= 0) {
    // In 16 bits: a saturating subtraction.
    const auto t16 = static_cast<std::uint16_t>(std::min(threshold, 65535));
    for (std::size_t j = 0; j < n; ++j) {
      const auto v = static_cast<std::uint16_t>(in[j] * 257);
      out[j] = static_cast<std::uint16_t>(v > t16 ? v - t16 : 0);
    }
  } else {
    for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<std::uint16_t>(std::min(in[j] * 257 - threshold, 65535));
  }
  for (std::size_t x = 3; x < n; x += 4) out[x] = 65535;
}

void bloom_bright_pass(const PassContext& ctx) {
  raster::Surface& dst = ctx.destination;
  const RowSampler src(ctx.source, dst.width(), dst.height());
  const float t = material_scalar(ctx.material, "_Param2", 0.75f);
  // Alpha becomes 1: 0 + 1 with the fourth threshold and floor.
  const float subf[4] = {t, t, t, 0}, keep[4] = {1, 1, 1, 0}, add[4] = {0, 0, 0, 1};
  keep_as_unorm16(dst);
  if (src.same_size() && ctx.source.format() == raster::PixelFormat::rgba8 &&
      dst.format() == raster::PixelFormat::rgba_unorm16) {
    // In whole numbers, straight from the bytes (v / 255 is v * 257 in 65535ths); a threshold that
    // is no number keeps nothing, as the float form's max does.
    const int th = t == t ? raster::to_pixel(std::round(std::clamp(t, -2.0f, 2.0f) * 65535.0f)) : 131070;
    render_thread_pool().run_bands(dst.height(), [&](int y0, int y1) {
      const std::size_t n = static_cast<std::size_t>(dst.width()) * 4;
      for (int y = y0; y < y1; ++y) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(ctx.source.row(y));
        std::uint16_t* out = dst.unorm16_row(y);
        bright_row_rgba8(in, out, n, th);
      }
    });
    return;
  }
  render_thread_pool().run_bands(dst.height(), [&](int y0, int y1) {
    const std::size_t n = static_cast<std::size_t>(dst.width()) * 4;
    std::vector<float> c(n);
    RowSampler::Rows rows(src);
    for (int y = y0; y < y1; ++y) {
      if (src.same_size())
        load_floats(ctx.source, y, c.data());
      else
        src.sample_row(rows, y, c.data());
      for (std::size_t x = 0; x < n; x += 4)
        for (int i = 0; i < 4; ++i) c[x + i] = std::max(0.0f, c[x + i] - subf[i]) * keep[i] + add[i];
      store_floats(dst, y, c.data());
    }
  });
}

void bloom_composite_add(const PassContext& ctx) { composite(ctx, false); }
void bloom_composite_screen(const PassContext& ctx) { composite(ctx, true); }

}  // namespace kestrava::render
