#pragma once
// Inside the raster: what each span variant's file provides. Each fills the entries its instruction
// set speeds up over the narrower variant's table (AVX2 over SSE2 over scalar).
#include "engine/raster/spans.h"

namespace kestrava::raster::span_variants {

void fill_scalar(SpanFunctions& table);

#if defined(__x86_64__)
void fill_sse2(SpanFunctions& table);
void fill_avx2(SpanFunctions& table);

// The SSE2 fetches, for the last few pixels of the AVX2 ones.
void fetch_bilinear_sse2(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                         std::int32_t dfy, int count, Pixel* out);
void fetch_bilinear_tinted_sse2(const Pixel* texels, int stride, std::int32_t fx, std::int32_t fy, std::int32_t dfx,
                                std::int32_t dfy, int count, const std::uint16_t* tint, Pixel* out);
#endif

}  // namespace kestrava::raster::span_variants
