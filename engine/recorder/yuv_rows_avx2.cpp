// AVX2: the SSE2 variant's arithmetic on 32 pixels of each row a step. Packing works within 128-bit
// halves, so results are put back in pixel order with cross-lane permutes.
// Only intrinsics and this file's own code: an inline function of a shared header compiled here
// could be the copy the linker keeps for every caller.
#if defined(__x86_64__)
#if !defined(__AVX2__)
#error "yuv_rows_avx2.cpp is built with -mavx2"
#endif
#include <immintrin.h>

#include "engine/recorder/yuv_rows.h"

namespace kestrava::recorder::yuv_row_variants {

namespace {
using namespace yuv709;

__m256i pair(int low, int high) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16) |
                                            static_cast<std::uint16_t>(low)));
}

__m256i red_blue(__m256i p) { return _mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF)); }
__m256i green_alpha(__m256i p) { return _mm256_srli_epi16(p, 8); }

__m256i luma8(__m256i p) {
  const __m256i s =
      _mm256_add_epi32(_mm256_madd_epi16(red_blue(p), pair(kYr, kYb)), _mm256_madd_epi16(green_alpha(p), pair(kYg, 0)));
  return _mm256_srli_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(kYBias)), 15);
}

void luma32(const __m256i* p, std::uint8_t* out) {
  const __m256i ab = _mm256_packs_epi32(luma8(p[0]), luma8(p[1]));
  const __m256i cd = _mm256_packs_epi32(luma8(p[2]), luma8(p[3]));
  // Four-pixel groups come out as a0 b0 c0 d0 a1 b1 c1 d1.
  const __m256i bytes = _mm256_packus_epi16(ab, cd);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

__m256i block_sums(__m256i top, __m256i bottom) {
  const __m256i s = _mm256_add_epi16(top, bottom);
  return _mm256_add_epi16(s, _mm256_srli_epi64(s, 32));
}

__m256i even_lanes(__m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

__m256i chroma8(__m256i rb, __m256i ga, __m256i c_rb, __m256i c_g) {
  const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(rb, c_rb), _mm256_madd_epi16(ga, c_g));
  return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(kCBias)), 17);
}

// a holds blocks 0 1 4 5 | 2 3 6 7 and b the next eight likewise (from even_lanes).
void store16(__m256i a, __m256i b, std::uint8_t* out) {
  const __m256i w = _mm256_permutevar8x32_epi32(_mm256_packs_epi32(a, b), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
}
}  // namespace

void rows_avx2(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y_top,
               std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    __m256i t[4], b[4];
    for (int k = 0; k < 4; ++k) {
      t[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 4 * x) + k);
      b[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 4 * x) + k);
    }
    luma32(t, y_top + x);
    if (y_bottom) luma32(b, y_bottom + x);
    __m256i rb[4], ga[4];
    for (int k = 0; k < 4; ++k) {
      rb[k] = block_sums(red_blue(t[k]), red_blue(b[k]));
      ga[k] = block_sums(green_alpha(t[k]), green_alpha(b[k]));
    }
    const __m256i rb01 = even_lanes(rb[0], rb[1]), rb23 = even_lanes(rb[2], rb[3]);
    const __m256i ga01 = even_lanes(ga[0], ga[1]), ga23 = even_lanes(ga[2], ga[3]);
    const __m256i urb = pair(kUr, kUb), ug = pair(kUg, 0), vrb = pair(kVr, kVb), vg = pair(kVg, 0);
    store16(chroma8(rb01, ga01, urb, ug), chroma8(rb23, ga23, urb, ug), u + x / 2);
    store16(chroma8(rb01, ga01, vrb, vg), chroma8(rb23, ga23, vrb, vg), v + x / 2);
  }
  // The rest through the SSE2 step, then scalar.
  if (x < width)
    rows_sse2(top + 4 * x, bottom + 4 * x, width - x, y_top + x, y_bottom ? y_bottom + x : nullptr, u + x / 2,
              v + x / 2);
}

}  // namespace kestrava::recorder::yuv_row_variants

#endif
