// The scalar span functions: one pixel at a time, the reference every vector variant matches.
#include "engine/raster/half_float.h"
#include "engine/raster/pixel_ops.h"
#include "engine/raster/span_variants.h"

namespace kestrava::raster::span_variants {

namespace {

// The zero test looks at the whole pixel, not just its alpha: a premultiplied pixel with alpha 0
// but some colour still goes through over. An opaque source replaces the destination without
// reading it.
void blend_normal(Pixel* dst, const Pixel* src, int n) {
  for (int i = 0; i < n; ++i) {
    const Pixel s = src[i];
    if (alpha(s) == 255)
      dst[i] = s;
    else if (s != 0)
      dst[i] = pixel_ops::over(dst[i], s);
  }
}

void blend_additive(Pixel* dst, const Pixel* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = pixel_ops::add(dst[i], src[i]);
}

void blend_screen(Pixel* dst, const Pixel* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = pixel_ops::screen(dst[i], src[i]);
}

// Takes four half-floats per destination pixel and an 8-bit source scaled to 0..1. Nothing is
// clamped, so additive 0.75 + 0.5 stores 1.25. Alpha goes through the same formula as the colours.
template <BlendMode M>
void blend_half(std::uint16_t* dst, const Pixel* src, int n) {
  constexpr float k = 1.0f / 255.0f;
  for (int i = 0; i < n; ++i, dst += 4) {
    const Pixel p = src[i];
    // With a zero source each of the three formulas gives back d, so the skip changes no value.
    // The advance of dst sits in the loop header, so it still happens here.
    if (p == 0) continue;
    const float s[4] = {red(p) * k, green(p) * k, blue(p) * k, alpha(p) * k};
    for (int c = 0; c < 4; ++c) {
      const float d = half_to_float(dst[c]);
      float r;
      if constexpr (M == BlendMode::normal)
        r = s[c] + d * (1.0f - s[3]);
      else if constexpr (M == BlendMode::additive)
        r = s[c] + d;
      else
        r = s[c] + d - s[c] * d;
      dst[c] = float_to_half(r);
    }
  }
}

// Coordinates are 16.16 fixed point: the high half picks the top-left texel and the next eight
// bits are the weight, so fx = 0x28000 (2.5) gives column 2 and weight 128. Nothing is clamped
// here; the caller must keep the position inside the texture.
inline Pixel sample(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy) {
  const Pixel* p = texels + static_cast<std::ptrdiff_t>(fy >> 16) * stride + (fx >> 16);
  return pixel_ops::bilinear(p, stride, static_cast<std::uint32_t>((fx >> 8) & 0xff),
                             static_cast<std::uint32_t>((fy >> 8) & 0xff));
}

void fetch_bilinear(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                    std::int32_t dfy, int n, Pixel* out) {
  // step gets the start and i for each pixel rather than a running position, so a variant that
  // works in pairs can ask for the same positions.
  for (int i = 0; i < n; ++i) out[i] = sample(texels, stride, pixel_ops::step(fx, dfx, i), pixel_ops::step(fy, dfy, i));
}

void fetch_bilinear_tinted(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                           std::int32_t dfy, int n, const std::uint16_t* tint, Pixel* out) {
  for (int i = 0; i < n; ++i)
    out[i] = pixel_ops::tint(sample(texels, stride, pixel_ops::step(fx, dfx, i), pixel_ops::step(fy, dfy, i)), tint);
}

template <BlendMode M>
void sample_blend(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                  std::int32_t dfy, int n, const std::uint16_t* tint, Pixel* dst) {
  for (int i = 0; i < n; ++i) {
    const Pixel s = pixel_ops::tint(sample(texels, stride, pixel_ops::step(fx, dfx, i), pixel_ops::step(fy, dfy, i)), tint);
    if constexpr (M == BlendMode::normal)
      dst[i] = pixel_ops::over(dst[i], s);
    else if constexpr (M == BlendMode::additive)
      dst[i] = pixel_ops::add(dst[i], s);
    else
      dst[i] = pixel_ops::screen(dst[i], s);
  }
}

void lerp_rows(const Pixel* top, const Pixel* bottom, std::uint32_t wy, int n, Pixel* out) {
  for (int i = 0; i < n; ++i) out[i] = pixel_ops::lerp(top[i], bottom[i], wy);
}

void lerp_columns(const Pixel* mixed, const std::int32_t* index, const std::uint16_t* weight, int n, Pixel* out) {
  // Reads the right neighbour even when the weight is 0, so index[i] + 1 must be a valid element
  // of mixed.
  for (int i = 0; i < n; ++i) out[i] = pixel_ops::lerp(mixed[index[i]], mixed[index[i] + 1], weight[i]);
}

void tint_span(Pixel* pixels, int n, const std::uint16_t* tint) {
  for (int i = 0; i < n; ++i) pixels[i] = pixel_ops::tint(pixels[i], tint);
}

}  // namespace

// Fills blend_half as well, which fill_sse2 leaves alone. The mode tables are listed as normal,
// additive, screen in both.
void fill_scalar(SpanFunctions& t) {
  t.variant = SpanVariant::scalar;
  t.blend_rgba8 = {blend_normal, blend_additive, blend_screen};
  t.blend_half = {blend_half<BlendMode::normal>, blend_half<BlendMode::additive>, blend_half<BlendMode::screen>};
  t.fetch_bilinear = fetch_bilinear;
  t.fetch_bilinear_tinted = fetch_bilinear_tinted;
  t.tint = tint_span;
  t.lerp_rows = lerp_rows;
  t.lerp_columns = lerp_columns;
  t.sample_blend = {sample_blend<BlendMode::normal>, sample_blend<BlendMode::additive>,
                    sample_blend<BlendMode::screen>};
}

}  // namespace kestrava::raster::span_variants
