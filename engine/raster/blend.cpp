#include "engine/raster/blend.h"

#include <algorithm>

#include "engine/raster/half_float.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava::raster {

std::string_view blend_mode_name(BlendMode mode) {
  switch (mode) {
    case BlendMode::normal: return "normal";
    case BlendMode::additive: return "additive";
    case BlendMode::screen: return "screen";
  }
  return "normal";
}

std::optional<BlendMode> blend_mode_from_name(std::string_view name) {
  for (BlendMode m : {BlendMode::normal, BlendMode::additive, BlendMode::screen})
    if (blend_mode_name(m) == name) return m;
  return std::nullopt;
}

Pixel blend_pixel(BlendMode mode, Pixel d, Pixel s) {
  switch (mode) {
    case BlendMode::normal: {
      const std::uint32_t ia = 255 - alpha(s);
      return pack(std::min(255u, red(s) + mul255(red(d), ia)), std::min(255u, green(s) + mul255(green(d), ia)),
                  std::min(255u, blue(s) + mul255(blue(d), ia)), std::min(255u, alpha(s) + mul255(alpha(d), ia)));
    }
    case BlendMode::additive:
      return pack(std::min(255u, red(s) + red(d)), std::min(255u, green(s) + green(d)),
                  std::min(255u, blue(s) + blue(d)), std::min(255u, alpha(s) + alpha(d)));
    case BlendMode::screen:
      return pack(red(s) + mul255(red(d), 255 - red(s)), green(s) + mul255(green(d), 255 - green(s)),
                  blue(s) + mul255(blue(d), 255 - blue(s)), alpha(s) + mul255(alpha(d), 255 - alpha(s)));
  }
  return d;
}

namespace {

#if defined(__SSE2__)
// d * f / 255 per byte (f per byte), rounded like mul255.
inline __m128i mul255_epu8(__m128i d, __m128i f) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k128 = _mm_set1_epi16(128);
  __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(f, zero));
  __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(f, zero));
  lo = _mm_add_epi16(lo, k128);
  hi = _mm_add_epi16(hi, k128);
  lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
  hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
  return _mm_packus_epi16(lo, hi);
}
inline __m128i broadcast_alpha(__m128i s) {
  __m128i a = _mm_srli_epi32(s, 24);
  a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}
#endif

void blend_normal_rgba8(Pixel* dst, const Pixel* src, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi32(-1);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a = broadcast_alpha(s);
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(a, ones));
    if (opaque == 0xffff) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_setzero_si128())) == 0xffff) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i r = _mm_adds_epu8(s, mul255_epu8(d, _mm_xor_si128(a, ones)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
#endif
  for (; i < n; ++i) {
    const Pixel s = src[i];
    const std::uint32_t a = alpha(s);
    if (a == 255)
      dst[i] = s;
    else if (s != 0)
      dst[i] = blend_pixel(BlendMode::normal, dst[i], s);
  }
}

void blend_additive_rgba8(Pixel* dst, const Pixel* src, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, d));
  }
#endif
  for (; i < n; ++i) dst[i] = blend_pixel(BlendMode::additive, dst[i], src[i]);
}

void blend_screen_rgba8(Pixel* dst, const Pixel* src, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi32(-1);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i r = _mm_adds_epu8(s, mul255_epu8(d, _mm_xor_si128(s, ones)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
  }
#endif
  for (; i < n; ++i) dst[i] = blend_pixel(BlendMode::screen, dst[i], src[i]);
}

template <BlendMode M>
void blend_half(std::uint16_t* dst, const Pixel* src, int n) {
  constexpr float k = 1.0f / 255.0f;
  for (int i = 0; i < n; ++i, dst += 4) {
    const Pixel p = src[i];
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

}  // namespace

SpanBlendRgba8 span_blend_rgba8(BlendMode mode) {
  switch (mode) {
    case BlendMode::normal: return blend_normal_rgba8;
    case BlendMode::additive: return blend_additive_rgba8;
    case BlendMode::screen: return blend_screen_rgba8;
  }
  return blend_normal_rgba8;
}

SpanBlendHalf span_blend_half(BlendMode mode) {
  switch (mode) {
    case BlendMode::normal: return blend_half<BlendMode::normal>;
    case BlendMode::additive: return blend_half<BlendMode::additive>;
    case BlendMode::screen: return blend_half<BlendMode::screen>;
  }
  return blend_half<BlendMode::normal>;
}

}  // namespace kestrava::raster
