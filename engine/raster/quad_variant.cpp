// Which span variant the quads (and every span user) draw with: tests set the widest one picked at
// start-up or the baseline one, and compare.
#include "engine/raster/quad.h"
#include "engine/raster/spans.h"

namespace kestrava::raster {

void set_wide_simd(bool enabled) {
#if defined(__x86_64__)
  use_span_variant(enabled ? startup_span_variant() : SpanVariant::sse2);
#else
  use_span_variant(enabled ? startup_span_variant() : SpanVariant::scalar);
#endif
}

}  // namespace kestrava::raster
