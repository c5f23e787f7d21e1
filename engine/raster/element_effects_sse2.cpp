// The element effects with SSE2 (the x86-64 baseline): a two-colour gradient four pixels at a time,
// each operation the scalar one lane by lane (the clamps ordered so that NaN passes through as
// std::clamp lets it, the factor casts as unit_scaled's), so the pixels are apply()'s bit for bit.
#if defined(__x86_64__)
#if !defined(__SSE2__)
#error "element_effects_sse2.cpp is built with -msse2"
#endif

#include <emmintrin.h>

#include "engine/raster/element_effect_variants.h"

namespace kestrava::raster::effect_variants {

int two_colour_gradient_sse2(const TwoColourGradient& g, Pixel* pixels, int n, const float* s, const float* t) {
  const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 k256 = _mm_set1_ps(256.0f), cs = _mm_set1_ps(g.cos), sn = _mm_set1_ps(g.sin);
  const __m128 ext = _mm_set1_ps(g.extent), off = _mm_set1_ps(g.offset);
  const __m128 c1[4] = {_mm_set1_ps(g.color1.r), _mm_set1_ps(g.color1.g), _mm_set1_ps(g.color1.b), _mm_set1_ps(g.color1.a)};
  const __m128 dc[4] = {_mm_set1_ps(g.color2.r - g.color1.r), _mm_set1_ps(g.color2.g - g.color1.g),
                        _mm_set1_ps(g.color2.b - g.color1.b), _mm_set1_ps(g.color2.a - g.color1.a)};
  const __m128i m_ff = _mm_set1_epi32(0xff), k128 = _mm_set1_epi32(128);
  const auto factor = [&](__m128 v) {
    const __m128 x = _mm_add_ps(_mm_mul_ps(v, k256), half);
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, zero), k256));  // NaN (second operand) gives 0
  };
  const auto channel = [&](__m128i px, int shift, __m128i f) {
    const __m128i c = _mm_and_si128(_mm_srli_epi32(px, shift), m_ff);
    return _mm_slli_epi32(_mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi16(c, f), k128), 8), shift);
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 px = _mm_sub_ps(_mm_loadu_ps(s + i), half), py = _mm_sub_ps(_mm_loadu_ps(t + i), half);
    const __m128 along = _mm_add_ps(_mm_add_ps(_mm_div_ps(_mm_add_ps(_mm_mul_ps(px, cs), _mm_mul_ps(py, sn)), ext), half), off);
    const __m128 w = _mm_min_ps(one, _mm_max_ps(zero, along));
    __m128 c[4];
    for (int k = 0; k < 4; ++k) c[k] = _mm_add_ps(c1[k], _mm_mul_ps(dc[k], w));
    const __m128 a = _mm_min_ps(one, _mm_max_ps(zero, c[3]));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
    __m128i r = channel(p, 0, factor(_mm_mul_ps(c[0], a)));
    r = _mm_or_si128(r, channel(p, 8, factor(_mm_mul_ps(c[1], a))));
    r = _mm_or_si128(r, channel(p, 16, factor(_mm_mul_ps(c[2], a))));
    r = _mm_or_si128(r, channel(p, 24, factor(a)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), r);
  }
  return i;
}

}  // namespace kestrava::raster::effect_variants

#endif
