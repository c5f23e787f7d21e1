#pragma once
// The hot loops of image blurs as a table, like the span table: 16-bit fixed-point rows (unorm16:
// 0..65535 for 0..1) weighted and summed texel by texel, and the conversions to and from floats.
// Each processor variant is built in its own file; the table follows the span variant in use, and
// every variant gives the scalar one's values bit for bit.
#include <cstddef>
#include <cstdint>

#include "engine/raster/spans.h"

namespace kestrava::raster {

// out[j] = bias + sum over e of (taps[e][j] * weights[e]) >> 16, each addition saturating at 65535,
// for j in [0, count). Weights are 0..65535 (65536ths).
using BlurStencilRow = void (*)(const std::uint16_t* const* taps, const std::uint16_t* weights, int tap_count,
                                std::uint16_t bias, std::size_t count, std::uint16_t* out);
// Floats to unorm16: v * 65535 kept in 0..65535 (no number: 0), plus a half, truncated.
using BlurFromFloats = void (*)(const float* in, std::uint16_t* out, std::size_t count);
// Unorm16 to floats: v * (1 / 65535).
using BlurToFloats = void (*)(const std::uint16_t* in, float* out, std::size_t count);

// Half floats to unorm16 and back, as the float conversions above would through floats.
using BlurFromHalves = void (*)(const std::uint16_t* in, std::uint16_t* out, std::size_t count);
using BlurToHalves = void (*)(const std::uint16_t* in, std::uint16_t* out, std::size_t count);
// Premultiplied float pixels to RGBA8: each value kept in 0..1 (no number: 0), colour then kept
// within alpha, times 255 plus a half, truncated.
using BlurStoreRgba8 = void (*)(const float* in, std::uint8_t* out, std::size_t pixels);

// One glow row laid over a frame: upper and lower source rows lerped down by `down` (the same row
// twice with 0 for a glow of the frame's size), times four per-channel weights.
struct GlowRow {
  const float* upper = nullptr;
  const float* lower = nullptr;
  float down = 0;
  const float* weight = nullptr;
};
// RGBA8 frame pixels with glows: c = frame / 255, g = sum of (upper (1 - down) + lower down) weight,
// then c + g, or screened (c + g) - c min(1, g); stored as store_rgba8 stores. Weights are finite.
using BlurGlowOverRgba8 = void (*)(const std::uint8_t* frame, const GlowRow* glows, int glow_count, bool screen,
                                   std::uint8_t* out, std::size_t pixels);

// RGBA8 frame pixels with unorm16 glows of the frame's size, in 8.8 fixed point: c = frame * 256,
// g = sum over glows of (glow * weight) >> 16, each addition saturating at 65535, with four weights
// a glow (a glow's value times 1 is weight 65281, 255 * 256 * 65536 / 65535, rounded); then c + g,
// or screened c - ((frame * 257) * min(g, 65280)) >> 16 + g, saturating at 65535; stored as
// min(65535, v + 128) >> 8, colour kept within alpha.
using BlurGlowOverRgba8Fixed = void (*)(const std::uint8_t* frame, const std::uint16_t* const* glows,
                                       const std::uint16_t* weights, int glow_count, bool screen, std::uint8_t* out,
                                       std::size_t pixels);

struct BlurFunctions {
  SpanVariant variant = SpanVariant::scalar;
  BlurStencilRow stencil_row = nullptr;
  BlurFromFloats from_floats = nullptr;
  BlurToFloats to_floats = nullptr;
  BlurFromHalves from_halves = nullptr;
  BlurToHalves to_halves = nullptr;
  BlurStoreRgba8 store_rgba8 = nullptr;
  BlurGlowOverRgba8 glow_over_rgba8 = nullptr;
  BlurGlowOverRgba8Fixed glow_over_rgba8_fixed = nullptr;
};

// The table of the span variant in use.
const BlurFunctions& blur_functions();
// A variant's table; null when this processor (or build) lacks it.
const BlurFunctions* blur_functions_of(SpanVariant variant);

namespace blur_variants {
void fill_scalar(BlurFunctions& table);
#if defined(__x86_64__)
void fill_sse2(BlurFunctions& table);
void fill_avx2(BlurFunctions& table);
// The AVX2 table takes the AVX-512 stencil when the processor has AVX-512 F and BW.
void fill_avx512(BlurFunctions& table);
// Each wide stencil on its own, for tests: null where the processor lacks its instructions.
BlurStencilRow avx2_stencil_row();
BlurStencilRow avx512_stencil_row();
#endif
}  // namespace blur_variants

}  // namespace kestrava::raster
