// The AVX2 span functions: the two passes of an unrotated picture's fetch and a turned picture's
// bilinear fetch, eight pixels at a time. Texels come in by plain 64-bit loads: on the processors
// measured (AMD EPYC) they beat AVX2's gathers. Built with -mavx2 and run only where the processor has AVX2, so this file uses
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

// Eight pixels' left and right texels from the 64-bit pairs at base + off[0..7], in the lane order
// 0 1 4 5 | 2 3 6 7, which the weights and the result are permuted to and from.
inline void load_pairs(const Pixel* base, const std::int32_t* off, __m256i* left, __m256i* right) {
  const auto pair = [&](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + off[i])); };
  const __m128i p01 = _mm_unpacklo_epi64(pair(0), pair(1)), p23 = _mm_unpacklo_epi64(pair(2), pair(3));
  const __m128i p45 = _mm_unpacklo_epi64(pair(4), pair(5)), p67 = _mm_unpacklo_epi64(pair(6), pair(7));
  const __m256i x = _mm256_shuffle_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(p01), p23, 1), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i y = _mm256_shuffle_epi32(_mm256_inserti128_si256(_mm256_castsi128_si256(p45), p67, 1), _MM_SHUFFLE(3, 1, 2, 0));
  *left = _mm256_unpacklo_epi64(x, y);
  *right = _mm256_unpackhi_epi64(x, y);
}

// pixel_ops::lerp for one pixel, written out here (see the top of the file).
inline std::uint32_t lerp1(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb = (((a & 0x00ff00ffu) * iw + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
  const std::uint32_t ga = (((a >> 8) & 0x00ff00ffu) * iw + ((b >> 8) & 0x00ff00ffu) * w) & 0xff00ff00u;
  return rb | ga;
}

// Eight pixels of the horizontal pass without gathers (slower here than plain loads): each pixel's
// two neighbours are one 64-bit load; pairs are sorted into left and right texels in the lane order
// 0 1 4 5 | 2 3 6 7, mixed, and put back in order.
void lerp_columns(const Pixel* mixed, const std::int32_t* index, const std::uint16_t* weight, int n, Pixel* out) {
  const __m256i k256 = _mm256_set1_epi16(256);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i a, b;
    load_pairs(mixed, index + i, &a, &b);
    __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + i)));
    w = _mm256_permute4x64_epi64(_mm256_or_si256(w, _mm256_slli_epi32(w, 16)), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i r = lerp8(a, b, w, _mm256_sub_epi16(k256, w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(r, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  // The last few, one at a time with the same arithmetic.
  for (; i < n; ++i) out[i] = lerp1(mixed[index[i]], mixed[index[i] + 1], weight[i]);
}

// A turned picture's samples: the four texels of eight samples by plain loads, each mixed
// vertically, then horizontally, as pixel_ops::bilinear does.
void fetch_bilinear(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                    std::int32_t dfy, int n, Pixel* out) {
  const __m256i k256 = _mm256_set1_epi16(256), m_ff = _mm256_set1_epi32(0xff);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Wrapping steps, as pixel_ops::step takes them.
  __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(fx), _mm256_mullo_epi32(_mm256_set1_epi32(dfx), lanes));
  __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(fy), _mm256_mullo_epi32(_mm256_set1_epi32(dfy), lanes));
  const __m256i dx8 = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(dfx) * 8u));
  const __m256i dy8 = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(dfy) * 8u));
  const __m256i vstride = _mm256_set1_epi32(stride);
  // Rotated spans walk across texture rows, which the hardware prefetcher does not follow.
  constexpr int kAhead = 16;
  const bool prefetch = n > kAhead && (dfy > 0x1000 || dfy < -0x1000);
  alignas(32) std::int32_t off[8];
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    if (prefetch && i + kAhead < n) {
      const std::uint32_t k = static_cast<std::uint32_t>(i + kAhead);
      const std::int32_t ax = static_cast<std::int32_t>(static_cast<std::uint32_t>(fx) + static_cast<std::uint32_t>(dfx) * k);
      const std::int32_t ay = static_cast<std::int32_t>(static_cast<std::uint32_t>(fy) + static_cast<std::uint32_t>(dfy) * k);
      const Pixel* ahead = texels + static_cast<std::ptrdiff_t>(ay >> 16) * stride + (ax >> 16);
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + stride), _MM_HINT_T0);
    }
    const __m256i offs = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(ys, 16), vstride), _mm256_srai_epi32(xs, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(off), offs);
    __m256i wx = _mm256_and_si256(_mm256_srli_epi32(xs, 8), m_ff), wy = _mm256_and_si256(_mm256_srli_epi32(ys, 8), m_ff);
    wx = _mm256_permute4x64_epi64(_mm256_or_si256(wx, _mm256_slli_epi32(wx, 16)), _MM_SHUFFLE(3, 1, 2, 0));
    wy = _mm256_permute4x64_epi64(_mm256_or_si256(wy, _mm256_slli_epi32(wy, 16)), _MM_SHUFFLE(3, 1, 2, 0));
    __m256i tl, tr, bl, br;
    load_pairs(texels, off, &tl, &tr);
    load_pairs(texels + stride, off, &bl, &br);
    const __m256i iwy = _mm256_sub_epi16(k256, wy);
    const __m256i left = lerp8(tl, bl, wy, iwy), right = lerp8(tr, br, wy, iwy);
    const __m256i r = lerp8(left, right, wx, _mm256_sub_epi16(k256, wx));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(r, _MM_SHUFFLE(3, 1, 2, 0)));
    xs = _mm256_add_epi32(xs, dx8);
    ys = _mm256_add_epi32(ys, dy8);
  }
  for (; i < n; ++i) {
    const std::uint32_t k = static_cast<std::uint32_t>(i);
    const std::int32_t x = static_cast<std::int32_t>(static_cast<std::uint32_t>(fx) + static_cast<std::uint32_t>(dfx) * k);
    const std::int32_t y = static_cast<std::int32_t>(static_cast<std::uint32_t>(fy) + static_cast<std::uint32_t>(dfy) * k);
    const Pixel* p = texels + static_cast<std::ptrdiff_t>(y >> 16) * stride + (x >> 16);
    const std::uint32_t wx = static_cast<std::uint32_t>(x >> 8) & 0xff, wy = static_cast<std::uint32_t>(y >> 8) & 0xff;
    out[i] = lerp1(lerp1(p[0], p[stride], wy), lerp1(p[1], p[stride + 1], wy), wx);
  }
}

}  // namespace

void fill_avx2(SpanFunctions& t) {
  t.variant = SpanVariant::avx2;
  t.lerp_rows = lerp_rows;
  t.lerp_columns = lerp_columns;
  t.fetch_bilinear = fetch_bilinear;
}

}  // namespace kestrava::raster::span_variants

#endif
