// The AVX2 span functions: eight bilinear samples at a time with gathers, the last few of a span
// under a mask. Built with -mavx2 and run only where the processor has AVX2, so this file uses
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

// Eight samples from lanes of 16.16 coordinates; lanes off `mask` read nothing.
inline __m256i sample8(const int* texels, __m256i stride, __m256i vx, __m256i vy, __m256i mask) {
  const __m256i k256 = _mm256_set1_epi16(256), kff = _mm256_set1_epi32(0xff), zero = _mm256_setzero_si256();
  const __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vy, 16), stride), _mm256_srai_epi32(vx, 16));
  const __m256i idx_b = _mm256_add_epi32(idx, stride);
  const __m256i tl = _mm256_mask_i32gather_epi32(zero, texels, idx, mask, 4);
  const __m256i tr = _mm256_mask_i32gather_epi32(zero, texels + 1, idx, mask, 4);
  const __m256i bl = _mm256_mask_i32gather_epi32(zero, texels, idx_b, mask, 4);
  const __m256i br = _mm256_mask_i32gather_epi32(zero, texels + 1, idx_b, mask, 4);
  __m256i wx = _mm256_and_si256(_mm256_srli_epi32(vx, 8), kff), wy = _mm256_and_si256(_mm256_srli_epi32(vy, 8), kff);
  wx = _mm256_or_si256(wx, _mm256_slli_epi32(wx, 16));
  wy = _mm256_or_si256(wy, _mm256_slli_epi32(wy, 16));
  const __m256i iwx = _mm256_sub_epi16(k256, wx), iwy = _mm256_sub_epi16(k256, wy);
  return lerp8(lerp8(tl, bl, wy, iwy), lerp8(tr, br, wy, iwy), wx, iwx);
}

// Channels of eight pixels times their factors (t0..t3 in every pixel's 16-bit lanes), rounded
// like the scalar tint. Unpacking and packing both work within 128-bit halves, so pixels keep
// their order.
inline __m256i tint8(__m256i p, __m256i factors) {
  const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128);
  const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), factors), k128), 8);
  const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), factors), k128), 8);
  return _mm256_packus_epi16(lo, hi);
}

// Walks a span eight samples at a time, the last few under a mask, storing put(samples).
template <class Put>
inline void walk(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx, std::int32_t dfy,
                 int n, Pixel* out, Put put) {
  const int* base = reinterpret_cast<const int*>(texels);
  const __m256i sv = _mm256_set1_epi32(stride);
  const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(fx), _mm256_mullo_epi32(iota, _mm256_set1_epi32(dfx)));
  __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(fy), _mm256_mullo_epi32(iota, _mm256_set1_epi32(dfy)));
  // Wrapping: the step is only used while samples remain, and those lie inside.
  const auto eight = [](std::int32_t d) { return static_cast<int>(static_cast<std::uint32_t>(d) * 8u); };
  const __m256i step_x = _mm256_set1_epi32(eight(dfx)), step_y = _mm256_set1_epi32(eight(dfy));
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), put(sample8(base, sv, vx, vy, all)));
    vx = _mm256_add_epi32(vx, step_x);
    vy = _mm256_add_epi32(vy, step_y);
  }
  if (i < n) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), iota);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, put(sample8(base, sv, vx, vy, mask)));
  }
}

void fetch_bilinear(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                    std::int32_t dfy, int n, Pixel* out) {
  walk(texels, stride, fx, fy, dfx, dfy, n, out, [](__m256i p) { return p; });
}

void fetch_bilinear_tinted(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                           std::int32_t dfy, int n, const std::uint16_t* tint, Pixel* out) {
  const auto t = [&](int c) { return static_cast<short>(tint[c]); };
  const __m256i factors = _mm256_setr_epi16(t(0), t(1), t(2), t(3), t(0), t(1), t(2), t(3), t(0), t(1), t(2), t(3),
                                            t(0), t(1), t(2), t(3));
  walk(texels, stride, fx, fy, dfx, dfy, n, out, [factors](__m256i p) { return tint8(p, factors); });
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

void lerp_columns(const Pixel* mixed, const std::int32_t* index, const std::uint16_t* weight, int n, Pixel* out) {
  const int* base = reinterpret_cast<const int*>(mixed);
  const __m256i k256 = _mm256_set1_epi16(256), iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const auto step = [&](int i, __m256i mask) {
    const __m256i idx = _mm256_maskload_epi32(index + i, mask);
    const __m256i a = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, idx, mask, 4);
    const __m256i b = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base + 1, idx, mask, 4);
    // Eight weights, each in both 16-bit halves of its lane.
    __m128i w16;
    if (n - i >= 8) {
      w16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i));
    } else {
      alignas(16) std::uint16_t rest[8] = {};
      for (int k = 0; k < n - i; ++k) rest[k] = weight[i + k];
      w16 = _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
    }
    __m256i w = _mm256_cvtepu16_epi32(w16);
    w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    return lerp8(a, b, w, _mm256_sub_epi16(k256, w));
  };
  const __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), step(i, all));
  if (i < n) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), iota);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, step(i, mask));
  }
}

}  // namespace

void fill_avx2(SpanFunctions& t) {
  t.variant = SpanVariant::avx2;
  t.fetch_bilinear = fetch_bilinear;
  t.fetch_bilinear_tinted = fetch_bilinear_tinted;
  t.lerp_rows = lerp_rows;
  t.lerp_columns = lerp_columns;
}

}  // namespace kestrava::raster::span_variants

#endif
