// The blur tables, built once: each variant over the narrower one's, as the span tables are.
#include "engine/raster/blur_spans.h"

namespace kestrava::raster {

namespace {

struct Tables {
  BlurFunctions table[3];
  bool available[3] = {};
  Tables() {
    for (SpanVariant v : {SpanVariant::scalar, SpanVariant::sse2, SpanVariant::avx2}) {
      const auto i = static_cast<std::size_t>(v);
      // A variant without a span table stays unavailable, and blur_functions_of then returns null
      // for it.
      if (!span_functions_of(v)) continue;
      available[i] = true;
      BlurFunctions& t = table[i];
      // Fills run from narrow to wide, so a later one overrides the entries it sets and the rest
      // keep the narrower version.
      blur_variants::fill_scalar(t);
#if defined(__x86_64__)
      if (v >= SpanVariant::sse2) blur_variants::fill_sse2(t);
      if (v >= SpanVariant::avx2) blur_variants::fill_avx2(t);
#endif
      t.variant = v;
    }
  }
};

const Tables& tables() {
  // Built on first use; C++ makes this initialization run once even when threads race.
  static const Tables t;
  return t;
}

}  // namespace

const BlurFunctions* blur_functions_of(SpanVariant variant) {
  const auto i = static_cast<std::size_t>(variant);
  return tables().available[i] ? &tables().table[i] : nullptr;
}

const BlurFunctions& blur_functions() {
  // Falls back to the scalar table if the span variant in use has no blur table.
  if (const BlurFunctions* t = blur_functions_of(span_functions().variant)) return *t;
  return *blur_functions_of(SpanVariant::scalar);
}

}  // namespace kestrava::raster
