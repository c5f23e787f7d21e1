// The plain blur loops: the reference every wider variant matches bit for bit.
#include <algorithm>

#include "engine/raster/blur_spans.h"
#include "engine/raster/half_float.h"

namespace kestrava::raster::blur_variants {

namespace {

// Does each blur step one value at a time: weighted sums of tap rows, conversions to and from
// unsigned 16-bit values, and glow laid over frame bytes. The half conversions go through the
// float ones, and the float glow gathers blocks of pixels in a buffer that store_rgba8 turns into
// bytes. No state is kept between calls. fill_scalar sets the table entries that fill_sse2 and
// fill_avx2 later replace or save as fallbacks, so it has to run before them.
void stencil_row(const std::uint16_t* const* taps, const std::uint16_t* weights, int tap_count, std::uint16_t bias,
                 std::size_t count, std::uint16_t* out) {
  for (std::size_t j = 0; j < count; ++j) {
    std::uint32_t acc = bias;
    for (int e = 0; e < tap_count; ++e)
      acc = std::min<std::uint32_t>(65535, acc + ((static_cast<std::uint32_t>(taps[e][j]) * weights[e]) >> 16));
    out[j] = static_cast<std::uint16_t>(acc);
  }
}

void from_floats(const float* in, std::uint16_t* out, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    float x = in[j] * 65535.0f;
    x = x > 0.0f ? x : 0.0f;  // as the processor's max: no number gives 0
    x = x < 65535.0f ? x : 65535.0f;
    out[j] = static_cast<std::uint16_t>(static_cast<std::int32_t>(x + 0.5f));
  }
}

void to_floats(const std::uint16_t* in, float* out, std::size_t count) {
  constexpr float k = 1.0f / 65535.0f;
  // A division could round differently in the last bit; the wider loops multiply by this same
  // constant.
  for (std::size_t j = 0; j < count; ++j) out[j] = static_cast<float>(in[j]) * k;
}

void from_halves(const std::uint16_t* in, std::uint16_t* out, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    const float f = half_to_float(in[j]);
    from_floats(&f, out + j, 1);
  }
}

void to_halves(const std::uint16_t* in, std::uint16_t* out, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    float f;
    to_floats(in + j, &f, 1);
    out[j] = float_to_half(f);
  }
}

void store_rgba8(const float* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x, in += 4, out += 4) {
    float v[4];
    for (int i = 0; i < 4; ++i) {
      v[i] = in[i] > 0.0f ? in[i] : 0.0f;
      v[i] = v[i] < 1.0f ? v[i] : 1.0f;
    }
    // A second loop is needed because v[3] must be clamped before any colour is compared with it.
    for (int i = 0; i < 4; ++i) {
      const float c = v[i] < v[3] ? v[i] : v[3];  // as the processor's min; alpha itself stays
      out[i] = static_cast<std::uint8_t>(static_cast<std::int32_t>(c * 255.0f + 0.5f));
    }
  }
}

void glow_over_rgba8(const std::uint8_t* frame, const GlowRow* glows, int glow_count, bool screen, std::uint8_t* out,
                     std::size_t pixels) {
  constexpr std::size_t kBlock = 64;
  float buf[kBlock * 4];
  for (std::size_t x0 = 0; x0 < pixels; x0 += kBlock) {
    const std::size_t n = std::min(kBlock, pixels - x0) * 4;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t at = x0 * 4 + j;
      float g = 0.0f;
      for (int k = 0; k < glow_count; ++k) {
        const GlowRow& r = glows[k];
        const float v = r.upper[at] * (1.0f - r.down) + r.lower[at] * r.down;
        // Blocks start on a whole pixel, so the low two bits of j are the channel.
        g = g + v * r.weight[j & 3];
      }
      const float c = static_cast<float>(frame[at]) * (1.0f / 255.0f);
      // The order of operations sets the rounding, so the wider loop follows it exactly. When g is
      // NaN the comparison is false and g itself is used, as the processor's min does.
      buf[j] = screen ? (c + g) - c * (1.0f < g ? 1.0f : g) : c + g;
    }
    store_rgba8(buf, out + x0 * 4, n / 4);
  }
}

void glow_over_rgba8_fixed(const std::uint8_t* frame, const std::uint16_t* const* glows, const std::uint16_t* weights,
                           int glow_count, bool screen, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint32_t o[4];
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t j = x * 4 + i;
      std::uint32_t g = 0;
      for (int k = 0; k < glow_count; ++k)
        g = std::min<std::uint32_t>(65535, g + ((static_cast<std::uint32_t>(glows[k][j]) * weights[k * 4 + i]) >> 16));
      const std::uint32_t f = frame[j], c = f << 8;
      std::uint32_t v = c + g;
      // With f 128 and g 32768, c is 32768 and the product term 16448, so v is 49088 and the byte
      // 192. Capping g at 65280 keeps the term from exceeding c, and the product within 32 bits.
      if (screen) v = c - ((f * 257 * std::min<std::uint32_t>(g, 65280)) >> 16) + g;
      o[i] = std::min<std::uint32_t>(65535, std::min<std::uint32_t>(65535, v) + 128) >> 8;
    }
    // Colours are held to alpha after rounding, on the byte values, so o[3] has to be ready first.
    for (std::size_t i = 0; i < 4; ++i) out[x * 4 + i] = static_cast<std::uint8_t>(i < 3 ? std::min(o[i], o[3]) : o[3]);
  }
}

}  // namespace

void fill_scalar(BlurFunctions& t) {
  t.glow_over_rgba8 = glow_over_rgba8;
  t.glow_over_rgba8_fixed = glow_over_rgba8_fixed;
  t.stencil_row = stencil_row;
  t.from_floats = from_floats;
  t.to_floats = to_floats;
  t.from_halves = from_halves;
  t.to_halves = to_halves;
  t.store_rgba8 = store_rgba8;
}

}  // namespace kestrava::raster::blur_variants
