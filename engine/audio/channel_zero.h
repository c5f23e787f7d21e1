#pragma once
// Adding channel 0 of interleaved frames, scaled, to a mono buffer: the spectrum's read-ahead does
// this for every sound every frame. Stereo, the output's usual layout, takes four frames a step
// with SSE2; each sample gets the same single multiply and add as in the plain loop, so the sums
// are the same bit for bit.
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava::audio {

inline void add_channel_zero(float* out, const float* in, std::size_t frames, std::size_t channels, float gain) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (channels == 2) {
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= frames; i += 4) {
      const __m128 a = _mm_loadu_ps(in + 2 * i), b = _mm_loadu_ps(in + 2 * i + 4);
      const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(left, g)));
    }
  }
#endif
  for (; i < frames; ++i) out[i] += in[i * channels] * gain;
}

}  // namespace kestrava::audio
