// The blur stencil with AVX-512 (F and BW): thirty-two 16-bit values a register. Only the stencil
// is built here; the AVX2 table takes it when the processor has these instructions.
#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/raster/blur_spans.h"

namespace kestrava::raster::blur_variants {

namespace {

inline __m512i load(const std::uint16_t* p) { return _mm512_loadu_si512(p); }

// As the AVX2 loop: blocks of eight registers, taps outermost; the last few values under a mask,
// which reads and writes nothing past the row.
void stencil_row(const std::uint16_t* const* taps, const std::uint16_t* weights, int tap_count, std::uint16_t bias,
                 std::size_t count, std::uint16_t* out) {
  const __m512i b = _mm512_set1_epi16(static_cast<short>(bias));
  std::size_t j = 0;
  for (; j + 256 <= count; j += 256) {
    __m512i a0 = b, a1 = b, a2 = b, a3 = b, a4 = b, a5 = b, a6 = b, a7 = b;
    for (int e = 0; e < tap_count; ++e) {
      const std::uint16_t* p = taps[e] + j;
      const __m512i w = _mm512_set1_epi16(static_cast<short>(weights[e]));
      a0 = _mm512_adds_epu16(a0, _mm512_mulhi_epu16(load(p), w));
      a1 = _mm512_adds_epu16(a1, _mm512_mulhi_epu16(load(p + 32), w));
      a2 = _mm512_adds_epu16(a2, _mm512_mulhi_epu16(load(p + 64), w));
      a3 = _mm512_adds_epu16(a3, _mm512_mulhi_epu16(load(p + 96), w));
      a4 = _mm512_adds_epu16(a4, _mm512_mulhi_epu16(load(p + 128), w));
      a5 = _mm512_adds_epu16(a5, _mm512_mulhi_epu16(load(p + 160), w));
      a6 = _mm512_adds_epu16(a6, _mm512_mulhi_epu16(load(p + 192), w));
      a7 = _mm512_adds_epu16(a7, _mm512_mulhi_epu16(load(p + 224), w));
    }
    _mm512_storeu_si512(out + j, a0);
    _mm512_storeu_si512(out + j + 32, a1);
    _mm512_storeu_si512(out + j + 64, a2);
    _mm512_storeu_si512(out + j + 96, a3);
    _mm512_storeu_si512(out + j + 128, a4);
    _mm512_storeu_si512(out + j + 160, a5);
    _mm512_storeu_si512(out + j + 192, a6);
    _mm512_storeu_si512(out + j + 224, a7);
  }
  for (; j < count; j += 32) {
    const std::size_t left = count - j;
    const __mmask32 k = left >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((std::uint64_t{1} << left) - 1);
    __m512i a = b;
    for (int e = 0; e < tap_count; ++e)
      a = _mm512_adds_epu16(a, _mm512_mulhi_epu16(_mm512_maskz_loadu_epi16(k, taps[e] + j),
                                                  _mm512_set1_epi16(static_cast<short>(weights[e]))));
    _mm512_mask_storeu_epi16(out + j, k, a);
  }
}

}  // namespace

void fill_avx512(BlurFunctions& t) { t.stencil_row = stencil_row; }

}  // namespace kestrava::raster::blur_variants
#endif
