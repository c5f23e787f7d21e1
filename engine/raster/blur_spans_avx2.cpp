// The blur loops with AVX2: sixteen 16-bit values a register.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>

#include "engine/raster/blur_spans.h"

namespace kestrava::raster::blur_variants {

namespace {

// Works through rows a 256-bit register at a time: weighted sums of tap rows, conversions between
// float, half and unsigned 16-bit values, and glow rows laid over frame bytes. What does not fill
// a register goes through a scalar tail with the same arithmetic, or through a function held in
// one of the file-level fallback pointers. fill_avx2 sets those pointers from the entries it finds
// in the table, just before it puts its own there. So a narrower variant must have filled the
// table first, and the loops that use a fallback may run only after fill_avx2.
inline __m256i load(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(std::uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline void store_bytes(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The SSE2 table's entry, for the last few pixels of a row.
BlurStoreRgba8 fallback_store_rgba8 = nullptr;
// fill_sse2 leaves this entry as it was, so after fill_scalar and fill_sse2 this holds the plain
// scalar loop.
BlurGlowOverRgba8 fallback_glow_over_rgba8 = nullptr;

// Rows are summed in blocks of eight registers, taps outermost, so each tap's pointer and weight are
// read once a block.
void stencil_row(const std::uint16_t* const* taps, const std::uint16_t* weights, int tap_count, std::uint16_t bias,
                 std::size_t count, std::uint16_t* out) {
  // The cast to short keeps the bit pattern, and the unsigned operations below read it as 0..65535
  // again.
  const __m256i b = _mm256_set1_epi16(static_cast<short>(bias));
  std::size_t j = 0;
  for (; j + 128 <= count; j += 128) {
    __m256i a0 = b, a1 = b, a2 = b, a3 = b, a4 = b, a5 = b, a6 = b, a7 = b;
    for (int e = 0; e < tap_count; ++e) {
      const std::uint16_t* p = taps[e] + j;
      const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[e]));
      // Each product keeps only its high 16 bits, so every tap is truncated on its own: two taps
      // of value 1 and weight 32768 add 0 each, not 1 together. The add saturates at 65535 instead
      // of wrapping to dark.
      a0 = _mm256_adds_epu16(a0, _mm256_mulhi_epu16(load(p), w));
      a1 = _mm256_adds_epu16(a1, _mm256_mulhi_epu16(load(p + 16), w));
      a2 = _mm256_adds_epu16(a2, _mm256_mulhi_epu16(load(p + 32), w));
      a3 = _mm256_adds_epu16(a3, _mm256_mulhi_epu16(load(p + 48), w));
      a4 = _mm256_adds_epu16(a4, _mm256_mulhi_epu16(load(p + 64), w));
      a5 = _mm256_adds_epu16(a5, _mm256_mulhi_epu16(load(p + 80), w));
      a6 = _mm256_adds_epu16(a6, _mm256_mulhi_epu16(load(p + 96), w));
      a7 = _mm256_adds_epu16(a7, _mm256_mulhi_epu16(load(p + 112), w));
    }
    store(out + j, a0);
    store(out + j + 16, a1);
    store(out + j + 32, a2);
    store(out + j + 48, a3);
    store(out + j + 64, a4);
    store(out + j + 80, a5);
    store(out + j + 96, a6);
    store(out + j + 112, a7);
  }
  for (; j + 16 <= count; j += 16) {
    __m256i a = b;
    for (int e = 0; e < tap_count; ++e)
      a = _mm256_adds_epu16(a, _mm256_mulhi_epu16(load(taps[e] + j), _mm256_set1_epi16(static_cast<short>(weights[e]))));
    store(out + j, a);
  }
  // The tail must give what the registers give, so it also truncates per tap and caps after each
  // add. The largest product, 65535 * 65535, still fits 32 unsigned bits.
  for (; j < count; ++j) {
    std::uint32_t acc = bias;
    for (int e = 0; e < tap_count; ++e)
      acc = std::min<std::uint32_t>(65535, acc + ((static_cast<std::uint32_t>(taps[e][j]) * weights[e]) >> 16));
    out[j] = static_cast<std::uint16_t>(acc);
  }
}

inline __m256i unorm_lanes(__m256 v) {
  __m256 x = _mm256_mul_ps(v, _mm256_set1_ps(65535.0f));
  // The operand order matters: the instruction returns its second operand when either is NaN, so
  // NaN becomes 0 here.
  x = _mm256_max_ps(x, _mm256_setzero_ps());
  x = _mm256_min_ps(x, _mm256_set1_ps(65535.0f));
  // Truncation after adding a half rounds to nearest, as the value is no longer negative: 0.5
  // becomes 32767.5, then 32768. The top value 65535.5 truncates to 65535 and stays in range for
  // the unsigned pack.
  return _mm256_cvttps_epi32(_mm256_add_ps(x, _mm256_set1_ps(0.5f)));
}

void from_floats(const float* in, std::uint16_t* out, std::size_t count) {
  std::size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    // The pack works per 128-bit half; the permute puts the values back in order.
    const __m256i packed = _mm256_packus_epi32(unorm_lanes(_mm256_loadu_ps(in + j)), unorm_lanes(_mm256_loadu_ps(in + j + 8)));
    // With inputs A and B the pack leaves A0-3 B0-3 | A4-7 B4-7; 0xd8 takes the quadwords in the
    // order 0, 2, 1, 3, which gives A0-7 B0-7.
    store(out + j, _mm256_permute4x64_epi64(packed, 0xd8));
  }
  for (; j < count; ++j) {
    float x = in[j] * 65535.0f;
    x = x > 0.0f ? x : 0.0f;
    x = x < 65535.0f ? x : 65535.0f;
    out[j] = static_cast<std::uint16_t>(static_cast<std::int32_t>(x + 0.5f));
  }
}

void to_floats(const std::uint16_t* in, float* out, std::size_t count) {
  const __m256 k = _mm256_set1_ps(1.0f / 65535.0f);
  std::size_t j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    // The values are widened without sign, so 32768 and above stay positive. Multiplying by the
    // rounded reciprocal, as the tail does, keeps both paths equal to the bit; 65535 comes out as
    // exactly 1.
    _mm256_storeu_ps(out + j, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v)), k));
  }
  for (; j < count; ++j) out[j] = static_cast<float>(in[j]) * (1.0f / 65535.0f);
}

// Half floats straight to unorm16 and back with the processor's conversions (AVX2 processors have
// them; checked when the table is filled).
__attribute__((target("f16c"))) void from_halves(const std::uint16_t* in, std::uint16_t* out, std::size_t count) {
  std::size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m256 a = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j)));
    const __m256 b = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 8)));
    store(out + j, _mm256_permute4x64_epi64(_mm256_packus_epi32(unorm_lanes(a), unorm_lanes(b)), 0xd8));
  }
  for (; j < count; ++j) {
    // One value at a time takes the scalar tail of from_floats, so clamping is the same as in the
    // registers: infinity gives 65535, NaN and negatives give 0.
    const float f = _cvtsh_ss(in[j]);
    from_floats(&f, out + j, 1);
  }
}

__attribute__((target("f16c"))) void to_halves(const std::uint16_t* in, std::uint16_t* out, std::size_t count) {
  const __m256 k = _mm256_set1_ps(1.0f / 65535.0f);
  std::size_t j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v)), k);
    // The rounding mode is given explicitly, so the result does not depend on the thread's current
    // mode; the tail below names the same one.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_cvtps_ph(f, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  }
  for (; j < count; ++j) out[j] = _cvtss_sh(static_cast<float>(in[j]) * (1.0f / 65535.0f), _MM_FROUND_TO_NEAREST_INT);
}

// Eight pixels a round: values kept in 0..1, colour within alpha, then packed to bytes.
inline __m256i rgba8_lanes(const float* in) {
  __m256 v = _mm256_loadu_ps(in);
  // Clamping comes before the alpha step, so a NaN alpha is already 0 when the colours are held
  // against it.
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  // 0xff copies the fourth value of each 128-bit half, the pixel's alpha, over all four places. A
  // pixel of 0.8, 0.2, 0, 0.5 becomes 0.5, 0.2, 0, 0.5 and then the bytes 128, 51, 0, 128.
  v = _mm256_min_ps(v, _mm256_shuffle_ps(v, v, 0xff));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

void store_rgba8(const float* in, std::uint8_t* out, std::size_t pixels) {
  std::size_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    // Packs work per 128-bit half: pixels 0-1 4-5 | 2-3 6-7 after the first, put back in order.
    const __m256i lo = _mm256_packs_epi32(rgba8_lanes(in + x * 4), rgba8_lanes(in + x * 4 + 8));
    const __m256i hi = _mm256_packs_epi32(rgba8_lanes(in + x * 4 + 16), rgba8_lanes(in + x * 4 + 24));
    const __m256i bytes = _mm256_packus_epi16(lo, hi);
    // Each rgba8_lanes result has one pixel in each half, so after both packs the pixels lie as 0
    // 2 4 6 | 1 3 5 7. The index list takes them alternately from the two halves to restore 0 to
    // 7.
    store_bytes(out + x * 4, _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
  // One to seven pixels may be left; the saved function takes them with both pointers moved on by
  // four values a pixel.
  if (x < pixels) fallback_store_rgba8(in + x * 4, out + x * 4, pixels - x);
}

// The scalar loop's operations in the same order, eight values (two pixels) a register.
void glow_over_rgba8(const std::uint8_t* frame, const GlowRow* glows, int glow_count, bool screen, std::uint8_t* out,
                     std::size_t pixels) {
  constexpr std::size_t kBlock = 64;
  // The aligned store below needs the 32-byte alignment. The block size must stay even, so that
  // each block starts on a pixel and holds whole pairs.
  alignas(32) float buf[kBlock * 4];
  const __m256 k255 = _mm256_set1_ps(1.0f / 255.0f), one = _mm256_set1_ps(1.0f);
  __m256 up_w[4], down_w[4], weight[4];
  // The bound of 4 keeps the arrays from overflowing, since this loop runs before larger counts
  // are sent to the plain loop.
  for (int k = 0; k < glow_count && k < 4; ++k) {
    // The two weights blend the upper and lower glow rows: a down of 0.25 takes 0.75 of the upper
    // and 0.25 of the lower.
    up_w[k] = _mm256_set1_ps(1.0f - glows[k].down);
    down_w[k] = _mm256_set1_ps(glows[k].down);
    const float* w = glows[k].weight;
    // The four channel weights are repeated for the second pixel, which fits because every load
    // below starts at a pixel.
    weight[k] = _mm256_setr_ps(w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3]);
  }
  if (glow_count > 4) {  // not made by the bloom; the plain loop handles any number
    fallback_glow_over_rgba8(frame, glows, glow_count, screen, out, pixels);
    return;
  }
  // Pixels in pairs (two a register); an odd last pixel goes through the plain loop.
  const std::size_t pairs = pixels / 2 * 2;
  for (std::size_t x0 = 0; x0 < pairs; x0 += kBlock) {
    // Both kBlock and pairs are even, so n is too and n * 4 is a multiple of the eight values a
    // register takes. 71 pixels give blocks of 64 and 6, with one pixel left over.
    const std::size_t n = std::min(kBlock, pairs - x0);
    for (std::size_t j = 0; j < n * 4; j += 8) {
      const std::size_t at = x0 * 4 + j;
      __m256 g = _mm256_setzero_ps();
      for (int k = 0; k < glow_count; ++k) {
        const __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(glows[k].upper + at), up_w[k]),
                                       _mm256_mul_ps(_mm256_loadu_ps(glows[k].lower + at), down_w[k]));
        // Multiplies and adds stay separate and in glow order; fusing or regrouping them would
        // change the rounding and break equality with the scalar loop.
        g = _mm256_add_ps(g, _mm256_mul_ps(v, weight[k]));
      }
      // Loads only eight bytes, the two pixels of this step, so nothing past the frame row is
      // read.
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame + at));
      const __m256 c = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), k255);
      __m256 r = _mm256_add_ps(c, g);
      // Screen is c + g - c * g, so 0.5 over 0.5 gives 0.75. Capping g at 1 in the product means
      // at most c is taken away: c 0.5 and g 2 give 2, which store_rgba8 then clamps to 1.
      if (screen) r = _mm256_sub_ps(r, _mm256_mul_ps(c, _mm256_min_ps(one, g)));
      _mm256_store_ps(buf + j, r);
    }
    store_rgba8(buf, out + x0 * 4, n);
  }
  const std::size_t done = pairs;
  if (done < pixels) {
    // The row pointers are moved in copies, as the caller's glows are const. Four entries are
    // enough because larger counts have already returned.
    GlowRow rest[4];
    for (int k = 0; k < glow_count; ++k) {
      rest[k] = glows[k];
      rest[k].upper += done * 4;
      rest[k].lower += done * 4;
    }
    fallback_glow_over_rgba8(frame + done * 4, rest, glow_count, screen, out + done * 4, pixels - done);
  }
}

// After fill_sse2 this is the SSE2 loop, which hands its own last pixels on to the function it
// saved in turn.
BlurGlowOverRgba8Fixed fallback_glow_over_rgba8_fixed = nullptr;

// Four pixels (sixteen values) of the fixed-point glow, as the SSE2 loop does them.
inline __m256i glow_fixed_lanes(__m256i f, const std::uint16_t* const* glows, const __m256i* w, int glow_count,
                                bool screen, std::size_t at) {
  __m256i g = _mm256_setzero_si256();
  for (int k = 0; k < glow_count; ++k) g = _mm256_adds_epu16(g, _mm256_mulhi_epu16(load(glows[k] + at), w[k]));
  const __m256i c = _mm256_slli_epi16(f, 8);
  __m256i v;
  if (screen) {
    // The low byte of c is 0, so the or gives f * 257, and 255 becomes 65535. The cap on g keeps x
    // at or below c, so the plain subtraction after it cannot wrap; with g at 65535 and f at 255,
    // x would be 65534 against a c of 65280.
    const __m256i x = _mm256_mulhi_epu16(_mm256_or_si256(c, f), _mm256_min_epu16(g, _mm256_set1_epi16(static_cast<short>(65280))));
    v = _mm256_adds_epu16(_mm256_sub_epi16(c, x), g);
  } else {
    v = _mm256_adds_epu16(c, g);
  }
  // Rounds to the nearest byte. The add must saturate: 65535 stays 65535 and gives 255, where a
  // wrapping add would give 0.
  v = _mm256_srli_epi16(_mm256_adds_epu16(v, _mm256_set1_epi16(128)), 8);
  // The two shuffles copy each pixel's alpha over its four values, so the minimum holds colour
  // within alpha and leaves alpha unchanged.
  return _mm256_min_epu16(v, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xff), 0xff));
}

void glow_over_rgba8_fixed(const std::uint8_t* frame, const std::uint16_t* const* glows, const std::uint16_t* weights,
                           int glow_count, bool screen, std::uint8_t* out, std::size_t pixels) {
  if (glow_count > 4) {
    fallback_glow_over_rgba8_fixed(frame, glows, weights, glow_count, screen, out, pixels);
    return;
  }
  __m256i w[4];
  for (int k = 0; k < glow_count; ++k) {
    const std::uint16_t* q = weights + k * 4;
    // The first weight goes in the lowest 16 bits, which is the first lane of each 64-bit group,
    // so the broadcast lines up with the channel order of all four pixels.
    const auto four = static_cast<long long>(static_cast<std::uint64_t>(q[0]) | static_cast<std::uint64_t>(q[1]) << 16 |
                                             static_cast<std::uint64_t>(q[2]) << 32 | static_cast<std::uint64_t>(q[3]) << 48);
    w[k] = _mm256_set1_epi64x(four);
  }
  std::size_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + x * 4));
    const __m256i lo = glow_fixed_lanes(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)), glows, w, glow_count, screen, x * 4);
    // The upper sixteen bytes are pixels 4 to 7, so their glow values start sixteen entries
    // further on.
    const __m256i hi = glow_fixed_lanes(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)), glows, w, glow_count,
                                        screen, x * 4 + 16);
    // The pack works per 128-bit half; the permute puts the pixels back in order.
    store_bytes(out + x * 4, _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xd8));
  }
  if (x < pixels) {
    const std::uint16_t* rest[4];
    // Only the rows move on by x pixels; the weights repeat for every pixel and are passed as they
    // are.
    for (int k = 0; k < glow_count; ++k) rest[k] = glows[k] + x * 4;
    fallback_glow_over_rgba8_fixed(frame + x * 4, rest, weights, glow_count, screen, out + x * 4, pixels - x);
  }
}

// Both are needed: the 16-bit arithmetic and the masked 16-bit loads and stores of the stencil
// belong to the BW part.
bool has_avx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }

}  // namespace

// Null means the processor lacks AVX2, so the caller must test the result before using it.
BlurStencilRow avx2_stencil_row() { return __builtin_cpu_supports("avx2") ? stencil_row : nullptr; }

BlurStencilRow avx512_stencil_row() {
  if (!has_avx512()) return nullptr;
  // A local table receives the pointer, and only the one entry that fill_avx512 sets is read back.
  BlurFunctions t;
  fill_avx512(t);
  return t.stencil_row;
}

// The caller must already know that the processor has AVX2. Each fallback is saved before its
// entry is replaced; in the other order, or on a second run over the same table, a function would
// become its own fallback and call itself without end.
void fill_avx2(BlurFunctions& t) {
  fallback_glow_over_rgba8_fixed = t.glow_over_rgba8_fixed;
  t.glow_over_rgba8_fixed = glow_over_rgba8_fixed;
  fallback_glow_over_rgba8 = t.glow_over_rgba8;
  t.glow_over_rgba8 = glow_over_rgba8;
  t.stencil_row = stencil_row;
  t.from_floats = from_floats;
  t.to_floats = to_floats;
  fallback_store_rgba8 = t.store_rgba8;
  t.store_rgba8 = store_rgba8;
  // Has to follow the assignment of stencil_row above, which would otherwise put the AVX2 loop
  // back in place of the wider one.
  if (has_avx512()) fill_avx512(t);
  // Without F16C the table keeps the half conversions it came with.
  if (__builtin_cpu_supports("f16c")) {
    t.from_halves = from_halves;
    t.to_halves = to_halves;
  }
}

}  // namespace kestrava::raster::blur_variants
#endif
