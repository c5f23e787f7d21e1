// SSE2: 16 pixels of each row a step. Each pixel's 32-bit lane splits into 16-bit pairs (R, B) and
// (G, A), so one multiply-add gives R and B's share and another G's (A weighs 0).
#if defined(__x86_64__)
#if !defined(__SSE2__)
#error "yuv_rows_sse2.cpp is built with -msse2"
#endif
#include <emmintrin.h>

#include "engine/recorder/yuv_rows.h"

namespace kestrava::recorder::yuv_row_variants {

namespace {
using namespace yuv709;

// A 32-bit lane of two 16-bit coefficients: `low` for the lane's low half, `high` for its high.
__m128i pair(int low, int high) {
  return _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16) |
                                         static_cast<std::uint16_t>(low)));
}

__m128i red_blue(__m128i p) { return _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF)); }
__m128i green_alpha(__m128i p) { return _mm_srli_epi16(p, 8); }

// Four pixels' luma, one per 32-bit lane.
__m128i luma4(__m128i p) {
  const __m128i s = _mm_add_epi32(_mm_madd_epi16(red_blue(p), pair(kYr, kYb)), _mm_madd_epi16(green_alpha(p), pair(kYg, 0)));
  return _mm_srli_epi32(_mm_add_epi32(s, _mm_set1_epi32(kYBias)), 15);
}

void luma16(const __m128i* p, std::uint8_t* out) {
  const __m128i lo = _mm_packs_epi32(luma4(p[0]), luma4(p[1]));
  const __m128i hi = _mm_packs_epi32(luma4(p[2]), luma4(p[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
}

// Sums over 2x2 blocks of two rows' four pixels: lanes 0 and 2 hold the two blocks' sums.
__m128i block_sums(__m128i top, __m128i bottom) {
  const __m128i s = _mm_add_epi16(top, bottom);
  return _mm_add_epi16(s, _mm_srli_epi64(s, 32));
}

// Lanes 0 and 2 of a, then of b.
__m128i even_lanes(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

__m128i chroma4(__m128i rb, __m128i ga, __m128i c_rb, __m128i c_g) {
  const __m128i s = _mm_add_epi32(_mm_madd_epi16(rb, c_rb), _mm_madd_epi16(ga, c_g));
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(kCBias)), 17);
}

void store8(__m128i a, __m128i b, std::uint8_t* out) {
  const __m128i w = _mm_packs_epi32(a, b);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
}
}  // namespace

void rows_sse2(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* y_top,
               std::uint8_t* y_bottom, std::uint8_t* u, std::uint8_t* v) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m128i t[4], b[4];
    for (int k = 0; k < 4; ++k) {
      t[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * x) + k);
      b[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * x) + k);
    }
    luma16(t, y_top + x);
    if (y_bottom) luma16(b, y_bottom + x);
    __m128i rb[4], ga[4];
    for (int k = 0; k < 4; ++k) {
      rb[k] = block_sums(red_blue(t[k]), red_blue(b[k]));
      ga[k] = block_sums(green_alpha(t[k]), green_alpha(b[k]));
    }
    const __m128i rb01 = even_lanes(rb[0], rb[1]), rb23 = even_lanes(rb[2], rb[3]);
    const __m128i ga01 = even_lanes(ga[0], ga[1]), ga23 = even_lanes(ga[2], ga[3]);
    const __m128i urb = pair(kUr, kUb), ug = pair(kUg, 0), vrb = pair(kVr, kVb), vg = pair(kVg, 0);
    store8(chroma4(rb01, ga01, urb, ug), chroma4(rb23, ga23, urb, ug), u + x / 2);
    store8(chroma4(rb01, ga01, vrb, vg), chroma4(rb23, ga23, vrb, vg), v + x / 2);
  }
  if (x < width)
    rows_scalar(top + 4 * x, bottom + 4 * x, width - x, y_top + x, y_bottom ? y_bottom + x : nullptr, u + x / 2,
                v + x / 2);
}

}  // namespace kestrava::recorder::yuv_row_variants

#endif
