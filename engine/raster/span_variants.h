#pragma once
// Inside the raster: what each span variant's file provides. Each fills the entries its instruction
// set speeds up over the narrower variant's table (AVX2 over SSE2 over scalar).
#include "engine/raster/spans.h"

namespace kestrava::raster::span_variants {

void fill_scalar(SpanFunctions& table);

#if defined(__x86_64__)
void fill_sse2(SpanFunctions& table);
void fill_avx2(SpanFunctions& table);
#endif

}  // namespace kestrava::raster::span_variants
