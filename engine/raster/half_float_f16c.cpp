// The half-float row conversions with F16C: eight values at a time, the rest one by one.
#if defined(__x86_64__)
#if !defined(__F16C__) || !defined(__AVX__)
#error "half_float_f16c.cpp is built with -mf16c -mavx"
#endif

#include <immintrin.h>

#include "engine/raster/half_float.h"
#include "engine/raster/half_float_variants.h"

namespace kestrava::raster::half_variants {

// Rows need no alignment, since loads and stores are the unaligned kind. Fewer than eight
// remaining values go through the scalar function, so nothing past n is read or written.
void halves_to_floats_f16c(const std::uint16_t* in, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  for (; i < n; ++i) out[i] = half_to_float(in[i]);
}

void floats_to_halves_f16c(const float* in, std::uint16_t* out, std::size_t n) {
  std::size_t i = 0;
  // Rounding to nearest even is stated explicitly, so the result doesn't depend on the thread's
  // current rounding mode and agrees with float_to_half on ties.
  for (; i + 8 <= n; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  for (; i < n; ++i) out[i] = float_to_half(in[i]);
}

}  // namespace kestrava::raster::half_variants

#endif
