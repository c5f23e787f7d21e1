#pragma once
// The raster's hot loops as a table of span functions: per blend mode, the bilinear fetch, the
// tint, fetch, tint and blend in one, and the two passes of an unrotated picture's fetch. Each processor variant (scalar, SSE2, AVX2) is built in its own file for its instruction set
// alone; the table in use is picked once, at first use: the widest variant the processor runs, or
// the one the environment variable KESTRAVA_RASTER_SPANS names ("scalar", "sse2", "avx2"). Every
// variant gives the scalar one's pixels bit for bit.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/raster/blend.h"
#include "engine/raster/color.h"

namespace kestrava::raster {

enum class SpanVariant { scalar, sse2, avx2 };

std::string_view span_variant_name(SpanVariant variant);
std::optional<SpanVariant> span_variant_from_name(std::string_view name);

// `count` bilinear samples along a row of texels (rows `stride` pixels apart), from 16.16 texel
// coordinates (fx, fy) stepping (dfx, dfy). Every tap of every sample lies inside: no clamping.
using SpanFetchBilinear = void (*)(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy,
                                   std::int32_t dfx, std::int32_t dfy, int count, Pixel* out);
// The same, each sample's channels then multiplied by tint[c] (0..256) / 256, rounded.
using SpanFetchBilinearTinted = void (*)(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy,
                                         std::int32_t dfx, std::int32_t dfy, int count,
                                         const std::uint16_t* tint, Pixel* out);
// Each pixel's channels multiplied by tint[c] (0..256) / 256, rounded.
using SpanTint = void (*)(Pixel* pixels, int count, const std::uint16_t* tint);
// Tinted bilinear samples as above blended straight into dst (RGBA8), as the fetch, then the blend
// span would: for many short spans, such as small sprites.
using SpanSampleBlend = void (*)(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                                 std::int32_t dfy, int count, const std::uint16_t* tint, Pixel* dst);

// Bilinear sampling of an unrotated picture in two passes, the arithmetic of pixel_ops::bilinear
// (vertical first): each texel of two picture rows mixed by wy (0..255) / 256 ...
using SpanLerpRows = void (*)(const Pixel* top, const Pixel* bottom, std::uint32_t wy, int count, Pixel* out);
// ... then out[i] = lerp(mixed[index[i]], mixed[index[i] + 1], weight[i]) (weights 0..255).
using SpanLerpColumns = void (*)(const Pixel* mixed, const std::int32_t* index, const std::uint16_t* weight, int count,
                                 Pixel* out);

struct SpanFunctions {
  SpanVariant variant = SpanVariant::scalar;
  std::array<SpanBlendRgba8, 3> blend_rgba8{};  // by BlendMode
  std::array<SpanBlendHalf, 3> blend_half{};    // by BlendMode
  SpanFetchBilinear fetch_bilinear = nullptr;
  SpanFetchBilinearTinted fetch_bilinear_tinted = nullptr;
  SpanTint tint = nullptr;
  std::array<SpanSampleBlend, 3> sample_blend{};  // by BlendMode
  SpanLerpRows lerp_rows = nullptr;
  SpanLerpColumns lerp_columns = nullptr;

  SpanBlendRgba8 blend(BlendMode mode) const { return blend_rgba8[static_cast<std::size_t>(mode)]; }
};

// The table in use.
const SpanFunctions& span_functions();
// A variant's table; null when this processor (or build) lacks it.
const SpanFunctions* span_functions_of(SpanVariant variant);
// The variant picked at first use.
SpanVariant startup_span_variant();
// Makes `variant` the one in use, for tests; false (nothing changes) when it is unavailable.
bool use_span_variant(SpanVariant variant);

}  // namespace kestrava::raster
