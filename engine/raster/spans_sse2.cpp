// The SSE2 span functions (the x86-64 baseline): four pixels at a time for blends and tints, two
// bilinear samples at a time, each the scalar arithmetic lane by lane.
#if defined(__x86_64__)
#if !defined(__SSE2__)
#error "spans_sse2.cpp is built with -msse2"
#endif

#include <emmintrin.h>
#include <xmmintrin.h>

#include "engine/raster/pixel_ops.h"
#include "engine/raster/span_variants.h"

namespace kestrava::raster::span_variants {

namespace {

// Unaligned load and store, so spans may start at any pixel.
inline __m128i load4(const Pixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(Pixel* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// d * f / 255 per byte (f per byte), rounded like mul255.
inline __m128i mul255_epu8(__m128i d, __m128i f) {
  // Bytes are widened to 16 bits, multiplied, then divided by 255 as t = d * f + 128, (t + (t >>
  // 8)) >> 8. For 200 * 128: t = 25728, plus 100 is 25828, and the shift gives 100. The largest
  // case, 255 * 255, reaches 65407, so unsigned 16-bit lanes never overflow; the shifts must stay
  // logical, not arithmetic.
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

// d * f / 255 per 16-bit lane, rounded like mul255.
inline __m128i mul255_lanes(__m128i d, __m128i f) {
  // Both inputs must be in 0..255 for the sum to fit its lane.
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d, f), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Copies each pixel's top byte, its alpha, into all four bytes by doubling: 0x80 becomes 0x8080,
// then 0x80808080.
inline __m128i broadcast_alpha(__m128i s) {
  __m128i a = _mm_srli_epi32(s, 24);
  a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
  return _mm_or_si128(a, _mm_slli_epi32(a, 16));
}

void blend_normal(Pixel* dst, const Pixel* src, int n) {
  int i = 0;
  const __m128i ones = _mm_set1_epi32(-1);
  const __m128i zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const __m128i s = load4(src + i);
    const __m128i a = broadcast_alpha(s);
    // All sixteen alpha bytes are 255, so the four source pixels replace the destination without a
    // read of it.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, ones)) == 0xffff) {
      store4(dst + i, s);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, zero)) == 0xffff) continue;
    // The exclusive or with all ones gives 255 - a in each byte. The add saturates because a
    // colour byte may exceed its alpha: 200 with alpha 50 over 255 would be 405 and stops at 255.
    store4(dst + i, _mm_adds_epu8(s, mul255_epu8(load4(dst + i), _mm_xor_si128(a, ones))));
  }
  // Short spans (small sprites) end here: two pixels in 16-bit lanes.
  if (i + 2 <= n) {
    // At most three pixels remain, so this step runs once at most. The 8-byte load and store touch
    // just these two pixels and never run past the span.
    const __m128i sv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
    // One 64-bit test skips the pair when both pixels are zero. Opaque pixels need no case of
    // their own: their factor is 0, the product rounds to 0 and the sum is the source.
    if (_mm_cvtsi128_si64(sv) != 0) {
      const __m128i s = _mm_unpacklo_epi8(sv, zero);
      const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)), zero);
      // The two shuffles copy lane 3 of each half, the pixel's alpha, over that pixel's four
      // lanes.
      __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
      a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
      const __m128i r = _mm_add_epi16(s, mul255_lanes(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
      // Sums reach at most 510 in their lanes; the pack limits them to 255, as the saturating add
      // does in the four-pixel loop.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(r, zero));
    }
    i += 2;
  }
  if (i < n) {
    const Pixel s = src[i];
    if (alpha(s) == 255)
      dst[i] = s;
    else if (s != 0)
      dst[i] = pixel_ops::over(dst[i], s);
  }
}

void blend_additive(Pixel* dst, const Pixel* src, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) store4(dst + i, _mm_adds_epu8(load4(src + i), load4(dst + i)));
  for (; i < n; ++i) {
    // A single pixel goes through the same saturating byte add in the low lane, so the tail agrees
    // with the loop.
    const __m128i r = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(dst[i])), _mm_cvtsi32_si128(static_cast<int>(src[i])));
    dst[i] = static_cast<Pixel>(_mm_cvtsi128_si32(r));
  }
}

void blend_screen(Pixel* dst, const Pixel* src, int n) {
  int i = 0;
  const __m128i ones = _mm_set1_epi32(-1);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = load4(src + i);
    // Each channel is scaled by its own inverse, not by the alpha: s = 100 and d = 200 give 100 +
    // 200 * 155 / 255 = 222. The sum cannot pass 255, since the product is at most 255 - s.
    store4(dst + i, _mm_adds_epu8(s, mul255_epu8(load4(dst + i), _mm_xor_si128(s, ones))));
  }
  for (; i < n; ++i) dst[i] = pixel_ops::screen(dst[i], src[i]);
}

// One bilinear sample in the low four 16-bit lanes.
inline __m128i sample(const Pixel* texels, int stride, std::int32_t x, std::int32_t y) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  // Each row load takes two neighbouring texels, so r0 + 1 and the same pair one stride further
  // must be readable even when a weight is 0.
  const Pixel* r0 = texels + static_cast<std::ptrdiff_t>(y >> 16) * stride + (x >> 16);
  const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + stride)), zero);
  const __m128i wy = _mm_set1_epi16(static_cast<short>((y >> 8) & 0xff));
  // The rows are mixed first, then the columns, each step dropping its fraction; swapping them
  // could change results. With 100 above, 200 below and wy = 64: (100 * 192 + 200 * 64) >> 8 =
  // 125. The weights add up to 256, so a sum is at most 65280 and fits an unsigned lane.
  const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, _mm_sub_epi16(k256, wy)), _mm_mullo_epi16(b, wy)), 8);
  // The multiplication copies the weight into four 16-bit lanes. Subtracting it from 256 in every
  // lane at once is possible because no lane borrows from the next. The left texel's weights end
  // up in the low half, the right texel's in the high half.
  const std::uint64_t wx = static_cast<std::uint64_t>((x >> 8) & 0xff) * 0x0001000100010001ull;
  const __m128i wxv = _mm_set_epi64x(static_cast<long long>(wx), static_cast<long long>(0x0100010001000100ull - wx));
  const __m128i hm = _mm_mullo_epi16(v, wxv);
  // Shifting by eight bytes adds the right texel onto the left one. The upper four lanes keep a
  // leftover, so callers must use just the low half.
  return _mm_srli_epi16(_mm_add_epi16(hm, _mm_srli_si128(hm, 8)), 8);
}

// The span's k-th sample.
inline __m128i at(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx, std::int32_t dfy,
                  int k) {
  return sample(texels, stride, pixel_ops::step(fx, dfx, k), pixel_ops::step(fy, dfy, k));
}

inline __m128i tint_factors(const std::uint16_t* t) {
  // The intrinsic lists the highest lane first, so t[0] lands in lanes 0 and 4 and the factors
  // repeat for two pixels.
  return _mm_set_epi16(static_cast<short>(t[3]), static_cast<short>(t[2]), static_cast<short>(t[1]),
                       static_cast<short>(t[0]), static_cast<short>(t[3]), static_cast<short>(t[2]),
                       static_cast<short>(t[1]), static_cast<short>(t[0]));
}

// Channels in 16-bit lanes times their factors, rounded like pixel_ops::tint.
inline __m128i tint_lanes(__m128i v, __m128i factors) {
  // A factor of 256 leaves a channel unchanged, and 128 turns 200 into 100. Factors must not
  // exceed 256: 255 * 256 + 128 = 65408 still fits the lane, while 257 would wrap for a channel of
  // 255.
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, factors), _mm_set1_epi16(128)), 8);
}

void tint_span(Pixel* pixels, int n, const std::uint16_t* tint) {
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i tv = tint_factors(tint);
  for (; i + 4 <= n; i += 4) {
    const __m128i p = load4(pixels + i);
    store4(pixels + i, _mm_packus_epi16(tint_lanes(_mm_unpacklo_epi8(p, zero), tv),
                                        tint_lanes(_mm_unpackhi_epi8(p, zero), tv)));
  }
  for (; i < n; ++i) pixels[i] = pixel_ops::tint(pixels[i], tint);
}

// Pixels d and s in 16-bit lanes blended by M (saturation is left to the pack).
template <BlendMode M>
inline __m128i blend_lanes(__m128i d, __m128i s) {
  // Takes channels in 0..255 and returns sums of up to 510, so the result must go through an
  // unsigned saturating pack before it is stored.
  if constexpr (M == BlendMode::normal) {
    __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_epi16(s, mul255_lanes(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
  } else if constexpr (M == BlendMode::additive) {
    return _mm_add_epi16(s, d);
  } else {
    return _mm_add_epi16(s, mul255_lanes(d, _mm_sub_epi16(_mm_set1_epi16(255), s)));
  }
}

// Two samples at a time, blended in their 16-bit lanes, without a branch: sprites' edges mix
// transparent and visible samples too unpredictably for a skip to pay.
template <BlendMode M>
void sample_blend(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                  std::int32_t dfy, int n, const std::uint16_t* tint, Pixel* dst) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tv = tint_factors(tint);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    // Joining the low halves puts sample i before sample i + 1 and drops what sample leaves in its
    // upper lanes.
    const __m128i s = tint_lanes(_mm_unpacklo_epi64(at(texels, stride, fx, fy, dfx, dfy, i),
                                                    at(texels, stride, fx, fy, dfx, dfy, i + 1)), tv);
    const __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + i)), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(blend_lanes<M>(d, s), zero));
  }
  if (i < n) {
    // The upper lanes hold leftovers here, but just the lowest 32 bits are taken out after the
    // pack. The destination is read and written as one pixel, so nothing beyond the span is
    // touched.
    const __m128i s = tint_lanes(at(texels, stride, fx, fy, dfx, dfy, i), tv);
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst[i])), zero);
    dst[i] = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(blend_lanes<M>(d, s), zero)));
  }
}

void fetch_bilinear(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                         std::int32_t dfy, int n, Pixel* out) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  // Rotated spans walk across texture rows, which the hardware prefetcher does not follow.
  constexpr int kAhead = 16;
  // 0x1000 is a sixteenth of a row per pixel in 16.16 fixed point, so above it the position 16
  // pixels ahead lies more than one row away. Spans of 16 pixels or fewer have nothing that far
  // ahead.
  const bool prefetch = n > kAhead && (dfy > 0x1000 || dfy < -0x1000);
  for (; i + 2 <= n; i += 2) {
    // The bound keeps the prefetched position among the samples this span will really take; both
    // rows of that sample are requested.
    if (prefetch && i + kAhead < n) {
      const Pixel* ahead = texels + static_cast<std::ptrdiff_t>(pixel_ops::step(fy, dfy, i + kAhead) >> 16) * stride +
                           (pixel_ops::step(fx, dfx, i + kAhead) >> 16);
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead + stride), _MM_HINT_T0);
    }
    const __m128i a = at(texels, stride, fx, fy, dfx, dfy, i);
    const __m128i b = at(texels, stride, fx, fy, dfx, dfy, i + 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_unpacklo_epi64(a, b), zero));
  }
  if (i < n) out[i] = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(at(texels, stride, fx, fy, dfx, dfy, i), zero)));
}

void fetch_bilinear_tinted(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                                std::int32_t dfy, int n, const std::uint16_t* tint, Pixel* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tv = tint_factors(tint);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128i two = _mm_unpacklo_epi64(at(texels, stride, fx, fy, dfx, dfy, i), at(texels, stride, fx, fy, dfx, dfy, i + 1));
    // Tinting before the pack gives the same result as tinting stored pixels, because the samples
    // are already whole values in 0..255.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(tint_lanes(two, tv), zero));
  }
  if (i < n)
    out[i] = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(tint_lanes(at(texels, stride, fx, fy, dfx, dfy, i), tv), zero)));
}

void lerp_rows(const Pixel* top, const Pixel* bottom, std::uint32_t wy, int n, Pixel* out) {
  const __m128i zero = _mm_setzero_si128();
  // wy must be in 0..256. At 0 the top row comes through unchanged, since t * 256 >> 8 is t; at
  // 256 the bottom row does.
  const __m128i w = _mm_set1_epi16(static_cast<short>(wy)), iw = _mm_set1_epi16(static_cast<short>(256 - wy));
  const auto mix = [&](__m128i t, __m128i b) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, iw), _mm_mullo_epi16(b, w)), 8);
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i t = load4(top + i), b = load4(bottom + i);
    store4(out + i, _mm_packus_epi16(mix(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)),
                                     mix(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero))));
  }
  for (; i < n; ++i) out[i] = pixel_ops::lerp(top[i], bottom[i], wy);
}

// Pixel i of a horizontal pass in the low four 16-bit lanes.
inline __m128i column_mix(const Pixel* mixed, std::int32_t index, std::uint16_t weight) {
  const __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + index)), _mm_setzero_si128());
  // Same lane layout as in sample. The weight must not exceed 256, or the subtraction below would
  // borrow from the neighbouring lane.
  const std::uint64_t w = weight * 0x0001000100010001ull;
  const __m128i wv = _mm_set_epi64x(static_cast<long long>(w), static_cast<long long>(0x0100010001000100ull - w));
  const __m128i m = _mm_mullo_epi16(pair, wv);
  return _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), 8);
}

void lerp_columns(const Pixel* mixed, const std::int32_t* index, const std::uint16_t* weight, int n, Pixel* out) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    // Each output has its own index, so the two pairs are loaded separately. Both index + 1
    // neighbours are read whatever their weights.
    const __m128i two = _mm_unpacklo_epi64(column_mix(mixed, index[i], weight[i]), column_mix(mixed, index[i + 1], weight[i + 1]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(two, zero));
  }
  if (i < n) out[i] = static_cast<Pixel>(_mm_cvtsi128_si32(_mm_packus_epi16(column_mix(mixed, index[i], weight[i]), zero)));
}

}  // namespace

// Leaves t.blend_half as it was, so that table must already be filled, as fill_scalar does, before
// it is used.
void fill_sse2(SpanFunctions& t) {
  t.variant = SpanVariant::sse2;
  t.blend_rgba8 = {blend_normal, blend_additive, blend_screen};
  t.fetch_bilinear = fetch_bilinear;
  t.fetch_bilinear_tinted = fetch_bilinear_tinted;
  t.tint = tint_span;
  t.lerp_rows = lerp_rows;
  t.lerp_columns = lerp_columns;
  t.sample_blend = {sample_blend<BlendMode::normal>, sample_blend<BlendMode::additive>,
                    sample_blend<BlendMode::screen>};
}

}  // namespace kestrava::raster::span_variants

#endif
