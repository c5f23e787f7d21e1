// The AVX2 span functions: the two passes of an unrotated picture's fetch, eight pixels at a time.
// Turned pictures keep SSE2's fetch: on the processors measured (AMD EPYC) its plain loads beat
// AVX2's gathers. Built with -mavx2 and run only where the processor has AVX2, so this file uses
// nothing but intrinsics and its own code: an inline function of a shared header compiled here
// could be the copy the linker keeps for every caller. Other entries stay SSE2's.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "spans_avx2.cpp is built with -mavx2"
#endif

#include <immintrin.h>

#include "engine/raster/span_variants.h"

namespace kestrava::raster::span_variants {

namespace {

// a + (b - a) w / 256 per channel of eight pixels, w and iw = 256 - w in both 16-bit halves of
// each lane: the arithmetic of pixel_ops::lerp.
inline __m256i lerp8(__m256i a, __m256i b, __m256i w, __m256i iw) {
  const __m256i m_rb = _mm256_set1_epi32(0x00ff00ff), m_ga = _mm256_set1_epi32(static_cast<int>(0xff00ff00u));
  const __m256i rb = _mm256_and_si256(
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, m_rb), iw),
                                         _mm256_mullo_epi16(_mm256_and_si256(b, m_rb), w)), 8), m_rb);
  const __m256i ga = _mm256_and_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), iw),
                                                       _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), w)), m_ga);
  return _mm256_or_si256(rb, ga);
}

void lerp_rows(const Pixel* top, const Pixel* bottom, std::uint32_t wy, int n, Pixel* out) {
  const __m256i w = _mm256_set1_epi32(static_cast<int>(wy | (wy << 16)));
  const __m256i iw = _mm256_set1_epi32(static_cast<int>((256 - wy) | ((256 - wy) << 16)));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), lerp8(t, b, w, iw));
  }
  if (i < n) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i t = _mm256_maskload_epi32(reinterpret_cast<const int*>(top + i), mask);
    const __m256i b = _mm256_maskload_epi32(reinterpret_cast<const int*>(bottom + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, lerp8(t, b, w, iw));
  }
}

// Eight pixels of the horizontal pass without gathers (slower here than plain loads): each pixel's
// two neighbours are one 64-bit load; pairs are sorted into left and right texels in the lane order
// 0 1 4 5 | 2 3 6 7, mixed, and put back in order.
void lerp_columns(const Pixel* mixed, const std::int32_t* index, const std::uint16_t* weight, int n, Pixel* out) {
  const __m256i k256 = _mm256_set1_epi16(256);
  const auto pair = [&](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + index[i])); };
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i p01 = _mm_unpacklo_epi64(pair(i), pair(i + 1)), p23 = _mm_unpacklo_epi64(pair(i + 2), pair(i + 3));
    const __m128i p45 = _mm_unpacklo_epi64(pair(i + 4), pair(i + 5)), p67 = _mm_unpacklo_epi64(pair(i + 6), pair(i + 7));
    const __m256i x = _mm256_shuffle_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(p01), p23, 1), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i y = _mm256_shuffle_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(p45), p67, 1), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i a = _mm256_unpacklo_epi64(x, y), b = _mm256_unpackhi_epi64(x, y);
    __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i)));
    w = _mm256_permute4x64_epi64(_mm256_or_si256(w, _mm256_slli_epi32(w, 16)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i r = lerp8(a, b, w, _mm256_sub_epi16(k256, w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(r, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  // The last few, one at a time with the same arithmetic.
  for (; i < n; ++i) {
    const Pixel* p = mixed + index[i];
    const std::uint32_t w = weight[i], iw = 256 - w;
    const std::uint32_t rb = (((p[0] & 0x00ff00ffu) * iw + (p[1] & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
    const std::uint32_t ga = (((p[0] >> 8) & 0x00ff00ffu) * iw + ((p[1] >> 8) & 0x00ff00ffu) * w) & 0xff00ff00u;
    out[i] = rb | ga;
  }
}

}  // namespace

void fill_avx2(SpanFunctions& t) {
  t.variant = SpanVariant::avx2;
  t.lerp_rows = lerp_rows;
  t.lerp_columns = lerp_columns;
}

}  // namespace kestrava::raster::span_variants

#endif
