// The blur loops with AVX2: sixteen 16-bit values a register.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>

#include "engine/raster/blur_spans.h"

namespace kestrava::raster::blur_variants {

namespace {

inline __m256i load(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(std::uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Rows are summed in blocks of four registers, taps outermost, so each tap's pointer and weight are
// read once a block.
void stencil_row(const std::uint16_t* const* taps, const std::uint16_t* weights, int tap_count, std::uint16_t bias,
                 std::size_t count, std::uint16_t* out) {
  const __m256i b = _mm256_set1_epi16(static_cast<short>(bias));
  std::size_t j = 0;
  for (; j + 64 <= count; j += 64) {
    __m256i a0 = b, a1 = b, a2 = b, a3 = b;
    for (int e = 0; e < tap_count; ++e) {
      const std::uint16_t* p = taps[e] + j;
      const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[e]));
      a0 = _mm256_adds_epu16(a0, _mm256_mulhi_epu16(load(p), w));
      a1 = _mm256_adds_epu16(a1, _mm256_mulhi_epu16(load(p + 16), w));
      a2 = _mm256_adds_epu16(a2, _mm256_mulhi_epu16(load(p + 32), w));
      a3 = _mm256_adds_epu16(a3, _mm256_mulhi_epu16(load(p + 48), w));
    }
    store(out + j, a0);
    store(out + j + 16, a1);
    store(out + j + 32, a2);
    store(out + j + 48, a3);
  }
  for (; j + 16 <= count; j += 16) {
    __m256i a = b;
    for (int e = 0; e < tap_count; ++e)
      a = _mm256_adds_epu16(a, _mm256_mulhi_epu16(load(taps[e] + j), _mm256_set1_epi16(static_cast<short>(weights[e]))));
    store(out + j, a);
  }
  for (; j < count; ++j) {
    std::uint32_t acc = bias;
    for (int e = 0; e < tap_count; ++e)
      acc = std::min<std::uint32_t>(65535, acc + ((static_cast<std::uint32_t>(taps[e][j]) * weights[e]) >> 16));
    out[j] = static_cast<std::uint16_t>(acc);
  }
}

inline __m256i unorm_lanes(__m256 v) {
  __m256 x = _mm256_mul_ps(v, _mm256_set1_ps(65535.0f));
  x = _mm256_max_ps(x, _mm256_setzero_ps());
  x = _mm256_min_ps(x, _mm256_set1_ps(65535.0f));
  return _mm256_cvttps_epi32(_mm256_add_ps(x, _mm256_set1_ps(0.5f)));
}

void from_floats(const float* in, std::uint16_t* out, std::size_t count) {
  std::size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    // The pack works per 128-bit half; the permute puts the values back in order.
    const __m256i packed = _mm256_packus_epi32(unorm_lanes(_mm256_loadu_ps(in + j)), unorm_lanes(_mm256_loadu_ps(in + j + 8)));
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
    _mm256_storeu_ps(out + j, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v)), k));
  }
  for (; j < count; ++j) out[j] = static_cast<float>(in[j]) * (1.0f / 65535.0f);
}

}  // namespace

void fill_avx2(BlurFunctions& t) {
  t.stencil_row = stencil_row;
  t.from_floats = from_floats;
  t.to_floats = to_floats;
}

}  // namespace kestrava::raster::blur_variants
#endif
