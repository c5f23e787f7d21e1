// The blur loops with SSE2: eight 16-bit values a register.
#if defined(__x86_64__)
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/raster/blur_spans.h"
#include "engine/raster/half_float.h"

namespace kestrava::raster::blur_variants {

namespace {

// Rows are summed in blocks of four registers, taps outermost, so each tap's pointer and weight are
// read once a block.
void stencil_row(const std::uint16_t* const* taps, const std::uint16_t* weights, int tap_count, std::uint16_t bias,
                 std::size_t count, std::uint16_t* out) {
  const __m128i b = _mm_set1_epi16(static_cast<short>(bias));
  std::size_t j = 0;
  for (; j + 32 <= count; j += 32) {
    __m128i a0 = b, a1 = b, a2 = b, a3 = b;
    for (int e = 0; e < tap_count; ++e) {
      const std::uint16_t* p = taps[e] + j;
      const __m128i w = _mm_set1_epi16(static_cast<short>(weights[e]));
      // The high half of the unsigned product is (value * weight) >> 16, cut off separately for
      // each tap: 40000 at weight 32768 adds 20000. The sum sticks at 65535 once it gets there.
      a0 = _mm_adds_epu16(a0, _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), w));
      a1 = _mm_adds_epu16(a1, _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), w));
      a2 = _mm_adds_epu16(a2, _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), w));
      a3 = _mm_adds_epu16(a3, _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24)), w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), a0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), a1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 16), a2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 24), a3);
  }
  for (; j + 8 <= count; j += 8) {
    __m128i a = b;
    for (int e = 0; e < tap_count; ++e)
      a = _mm_adds_epu16(a, _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[e] + j)),
                                            _mm_set1_epi16(static_cast<short>(weights[e]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), a);
  }
  // Up to seven values are left. The cap inside the tap loop mirrors the saturating add, and with
  // no taps the output is the bias alone.
  for (; j < count; ++j) {
    std::uint32_t acc = bias;
    for (int e = 0; e < tap_count; ++e)
      acc = std::min<std::uint32_t>(65535, acc + ((static_cast<std::uint32_t>(taps[e][j]) * weights[e]) >> 16));
    out[j] = static_cast<std::uint16_t>(acc);
  }
}

// Four floats to four unorm16 values in the low half of a register's 32-bit lanes.
inline __m128i unorm_lanes(__m128 v) {
  __m128 x = _mm_mul_ps(v, _mm_set1_ps(65535.0f));
  // Zero must be the second operand: the instruction returns that one when v is NaN, which matches
  // the comparison in the scalar loop.
  x = _mm_max_ps(x, _mm_setzero_ps());
  x = _mm_min_ps(x, _mm_set1_ps(65535.0f));
  return _mm_cvttps_epi32(_mm_add_ps(x, _mm_set1_ps(0.5f)));
}

void from_floats(const float* in, std::uint16_t* out, std::size_t count) {
  // The signed pack would cut 40000 to 32767. Less 32768 it is 7232, which passes unchanged, and
  // flipping the top bit with bias16 makes it 40000 again. The ends work too: 0 travels as -32768
  // and 65535 as 32767.
  const __m128i bias32 = _mm_set1_epi32(32768);
  const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
  std::size_t j = 0;
  for (; j + 8 <= count; j += 8) {
    // No unsigned 32-to-16 pack in SSE2: shift into the signed range, pack, shift back.
    const __m128i lo = _mm_sub_epi32(unorm_lanes(_mm_loadu_ps(in + j)), bias32);
    const __m128i hi = _mm_sub_epi32(unorm_lanes(_mm_loadu_ps(in + j + 4)), bias32);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_xor_si128(_mm_packs_epi32(lo, hi), bias16));
  }
  for (; j < count; ++j) {
    float x = in[j] * 65535.0f;
    x = x > 0.0f ? x : 0.0f;
    x = x < 65535.0f ? x : 65535.0f;
    out[j] = static_cast<std::uint16_t>(static_cast<std::int32_t>(x + 0.5f));
  }
}

void to_floats(const std::uint16_t* in, float* out, std::size_t count) {
  const __m128 k = _mm_set1_ps(1.0f / 65535.0f);
  const __m128i zero = _mm_setzero_si128();
  std::size_t j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    // Interleaving with zero widens the low four values to 32 bits without sign, so the signed
    // conversion to float sees 0..65535; the line below takes the high four.
    _mm_storeu_ps(out + j, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), k));
    _mm_storeu_ps(out + j + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), k));
  }
  for (; j < count; ++j) out[j] = static_cast<float>(in[j]) * (1.0f / 65535.0f);
}

// Through a row of floats in blocks (the half conversions pick the processor's own instructions).
void from_halves(const std::uint16_t* in, std::uint16_t* out, std::size_t count) {
  // A fixed buffer on the stack avoids any allocation, whatever the row length: 600 values go as
  // 256, 256 and 88.
  alignas(16) float f[256];
  for (std::size_t j = 0; j < count; j += 256) {
    const std::size_t n = std::min<std::size_t>(256, count - j);
    halves_to_floats(in + j, f, n);
    from_floats(f, out + j, n);
  }
}

void to_halves(const std::uint16_t* in, std::uint16_t* out, std::size_t count) {
  alignas(16) float f[256];
  for (std::size_t j = 0; j < count; j += 256) {
    const std::size_t n = std::min<std::size_t>(256, count - j);
    // The shared buffer is filled and emptied within one round, so only the first n floats are
    // ever read.
    to_floats(in + j, f, n);
    floats_to_halves(f, out + j, n);
  }
}

// Four pixels a round: values kept in 0..1, colour within alpha, then packed to bytes.
inline __m128i rgba8_lanes(const float* in) {
  __m128 v = _mm_loadu_ps(in);
  // The range is set before alpha is spread, so the alpha that limits the colours is itself within
  // 0..1 and a NaN one counts as 0.
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
  // The shuffle puts the fourth value in all four places. Colours above alpha drop to it, and
  // alpha compared with itself stays.
  v = _mm_min_ps(v, _mm_shuffle_ps(v, v, 0xff));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

void store_rgba8(const float* in, std::uint8_t* out, std::size_t pixels) {
  std::size_t x = 0;
  for (; x + 4 <= pixels; x += 4) {
    const __m128i lo = _mm_packs_epi32(rgba8_lanes(in + x * 4), rgba8_lanes(in + x * 4 + 4));
    const __m128i hi = _mm_packs_epi32(rgba8_lanes(in + x * 4 + 8), rgba8_lanes(in + x * 4 + 12));
    // The 128-bit packs keep their inputs in sequence, so the four pixels need no reordering. The
    // values are already 0..255, so neither pack saturates.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(lo, hi));
  }
  for (; x < pixels; ++x) {
    // A single pixel reads exactly its four floats; the zeros only fill the unused part of the
    // packs.
    const __m128i q = _mm_packus_epi16(_mm_packs_epi32(rgba8_lanes(in + x * 4), _mm_setzero_si128()), _mm_setzero_si128());
    const int v = _mm_cvtsi128_si32(q);
    // The copy writes just four bytes and works for any alignment of out.
    std::memcpy(out + x * 4, &v, 4);
  }
}

// Set by fill_sse2 to the entry it replaces; it must be set before a glow row with leftover pixels
// or more than four glows comes in.
BlurGlowOverRgba8Fixed fallback_glow_over_rgba8_fixed = nullptr;

// SSE2 has only a signed 16-bit minimum. The saturating difference is what a has over b, or 0: for
// 5 and 3 it is 2 and leaves 3; for 3 and 5 it is 0 and leaves 3.
inline __m128i min_u16(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }

// Two pixels (eight values) of the fixed-point glow: frame values f, glow sums of the taps.
inline __m128i glow_fixed_lanes(__m128i f, const std::uint16_t* const* glows, const __m128i* w, int glow_count,
                                bool screen, std::size_t at) {
  __m128i g = _mm_setzero_si128();
  for (int k = 0; k < glow_count; ++k)
    g = _mm_adds_epu16(g, _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(glows[k] + at)), w[k]));
  const __m128i c = _mm_slli_epi16(f, 8);
  __m128i v;
  if (screen) {
    // c or f equals f * 257, as the two occupy separate bytes. With g at most 65280 the high half
    // x never passes c, which the wrapping subtraction below relies on.
    const __m128i x = _mm_mulhi_epu16(_mm_or_si128(c, f), min_u16(g, _mm_set1_epi16(static_cast<short>(65280))));
    v = _mm_adds_epu16(_mm_sub_epi16(c, x), g);
  } else {
    v = _mm_adds_epu16(c, g);
  }
  // Adds half of 256 before the shift, so 49088 gives 192. Saturation keeps values near the top at
  // 255 instead of wrapping round to 0.
  v = _mm_srli_epi16(_mm_adds_epu16(v, _mm_set1_epi16(128)), 8);
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
  // Alpha is its own minimum; colour is kept within it.
  return min_u16(v, a);
}

void glow_over_rgba8_fixed(const std::uint8_t* frame, const std::uint16_t* const* glows, const std::uint16_t* weights,
                           int glow_count, bool screen, std::uint8_t* out, std::size_t pixels) {
  // Must return before the loop below, as w and rest hold four entries.
  if (glow_count > 4) {
    fallback_glow_over_rgba8_fixed(frame, glows, weights, glow_count, screen, out, pixels);
    return;
  }
  __m128i w[4];
  for (int k = 0; k < glow_count; ++k) {
    const std::uint16_t* q = weights + k * 4;
    // The weights are listed twice because a register covers two pixels of four channels.
    w[k] = _mm_setr_epi16(static_cast<short>(q[0]), static_cast<short>(q[1]), static_cast<short>(q[2]),
                          static_cast<short>(q[3]), static_cast<short>(q[0]), static_cast<short>(q[1]),
                          static_cast<short>(q[2]), static_cast<short>(q[3]));
  }
  const __m128i zero = _mm_setzero_si128();
  std::size_t x = 0;
  for (; x + 4 <= pixels; x += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + x * 4));
    const __m128i lo = glow_fixed_lanes(_mm_unpacklo_epi8(bytes, zero), glows, w, glow_count, screen, x * 4);
    // The high eight bytes are the third and fourth pixel, so the glow index moves on by eight
    // values.
    const __m128i hi = glow_fixed_lanes(_mm_unpackhi_epi8(bytes, zero), glows, w, glow_count, screen, x * 4 + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(lo, hi));
  }
  if (x < pixels) {
    const std::uint16_t* rest[4];
    // One to three pixels remain. Each glow row is moved to pixel x, to stay in step with the
    // shifted frame and out.
    for (int k = 0; k < glow_count; ++k) rest[k] = glows[k] + x * 4;
    fallback_glow_over_rgba8_fixed(frame + x * 4, rest, weights, glow_count, screen, out + x * 4, pixels - x);
  }
}

}  // namespace

// The table must already hold a fixed-point glow function, which is saved before it is replaced.
// glow_over_rgba8 is not set here, so the earlier entry stays in use. A second run on the same
// table would save this file's own glow loop as its fallback, and leftovers would never end.
void fill_sse2(BlurFunctions& t) {
  fallback_glow_over_rgba8_fixed = t.glow_over_rgba8_fixed;
  t.glow_over_rgba8_fixed = glow_over_rgba8_fixed;
  t.stencil_row = stencil_row;
  t.from_floats = from_floats;
  t.to_floats = to_floats;
  t.from_halves = from_halves;
  t.to_halves = to_halves;
  t.store_rgba8 = store_rgba8;
}

}  // namespace kestrava::raster::blur_variants
#endif
