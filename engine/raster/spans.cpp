// The span table in use: each variant's table built once, the widest the processor runs picked at
// first use unless KESTRAVA_RASTER_SPANS names another.
#include "engine/raster/spans.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "engine/raster/span_variants.h"

namespace kestrava::raster {

namespace {

// Narrowest first: widest() keeps the last available entry, and the constructor of Tables compares
// variants with >=, so a reordering would change which one is picked.
constexpr SpanVariant kVariants[] = {SpanVariant::scalar, SpanVariant::sse2, SpanVariant::avx2};

bool processor_has(SpanVariant v) {
  switch (v) {
    case SpanVariant::scalar: return true;
#if defined(__x86_64__)
    case SpanVariant::sse2: return true;  // the x86-64 baseline
    case SpanVariant::avx2: return __builtin_cpu_supports("avx2");
#else
    case SpanVariant::sse2:
    case SpanVariant::avx2: return false;
#endif
  }
  return false;
}

struct Tables {
  SpanFunctions table[3];
  bool available[3] = {};
  // Fills are layered, each overwriting entries of the narrower one before it. The avx2 table thus
  // takes lerp_rows from fill_avx2 but keeps the tint set earlier. An unavailable variant's table
  // stays all null.
  Tables() {
    for (SpanVariant v : kVariants) {
      const auto i = static_cast<std::size_t>(v);
      available[i] = processor_has(v);
      if (!available[i]) continue;
      SpanFunctions& t = table[i];
      span_variants::fill_scalar(t);
#if defined(__x86_64__)
      if (v >= SpanVariant::sse2) span_variants::fill_sse2(t);
      if (v >= SpanVariant::avx2) span_variants::fill_avx2(t);
#endif
    }
  }
};

// Built on the first call and never changed afterwards, so pointers into it stay valid while the
// program runs.
const Tables& tables() {
  static const Tables t;
  return t;
}

SpanVariant widest() {
  SpanVariant best = SpanVariant::scalar;
  for (SpanVariant v : kVariants)
    if (span_functions_of(v)) best = v;
  return best;
}

// An empty KESTRAVA_RASTER_SPANS counts as unset. Any other value settles the choice here: an
// unknown or unavailable name logs and gives the widest, without consulting the older switch.
SpanVariant pick_at_startup() {
  const SpanVariant best = widest();
  const char* env = std::getenv("KESTRAVA_RASTER_SPANS");
  if (env && *env) {
    const auto v = span_variant_from_name(env);
    if (v && span_functions_of(*v)) return *v;
    engine_log::write(std::string("KESTRAVA_RASTER_SPANS=") + env +
                      (v ? ": this processor lacks it" : ": not a span variant (scalar, sse2, avx2)") +
                      "; drawing with " + std::string(span_variant_name(best)));
    return best;
  }
  // The older switch that kept the raster off AVX2.
  if (std::getenv("KESTRAVA_RASTER_NO_AVX2") && best == SpanVariant::avx2) return SpanVariant::sse2;
  return best;
}

std::atomic<const SpanFunctions*>& current() {
  static std::atomic<const SpanFunctions*> c{span_functions_of(startup_span_variant())};
  return c;
}

}  // namespace

std::string_view span_variant_name(SpanVariant v) {
  switch (v) {
    case SpanVariant::scalar: return "scalar";
    case SpanVariant::sse2: return "sse2";
    case SpanVariant::avx2: return "avx2";
  }
  return "scalar";
}

std::optional<SpanVariant> span_variant_from_name(std::string_view name) {
  for (SpanVariant v : kVariants)
    if (span_variant_name(v) == name) return v;
  return std::nullopt;
}

// The bound is tested before either array is indexed, so a value outside the enum gives null.
const SpanFunctions* span_functions_of(SpanVariant v) {
  const Tables& t = tables();
  const auto i = static_cast<std::size_t>(v);
  return i < 3 && t.available[i] ? &t.table[i] : nullptr;
}

SpanVariant startup_span_variant() {
  static const SpanVariant v = pick_at_startup();
  return v;
}

// Relaxed order is enough: every caller passes through the static initialisation in current(),
// which finishes after the tables are built.
const SpanFunctions& span_functions() { return *current().load(std::memory_order_relaxed); }

// A reference already obtained from span_functions() keeps pointing at the previous table; only
// later calls see the new one.
bool use_span_variant(SpanVariant v) {
  const SpanFunctions* t = span_functions_of(v);
  if (!t) return false;
  current().store(t, std::memory_order_relaxed);
  return true;
}

}  // namespace kestrava::raster
