/*
 * Picks the row function for the running processor. processor_has() is the one test behind both
 * the lookup by variant and the search for the widest, so a function is handed out only where its
 * instructions can run. Outside x86-64 the scalar variant alone passes.
 */
#include "engine/recorder/yuv_rows.h"

namespace kestrava::recorder {

namespace {
bool processor_has(YuvRowVariant v) {
  switch (v) {
    case YuvRowVariant::scalar: return true;
#if defined(__x86_64__)
    case YuvRowVariant::sse2: return true;  // the x86-64 baseline
    case YuvRowVariant::avx2: return __builtin_cpu_supports("avx2");
#else
    case YuvRowVariant::sse2:
    case YuvRowVariant::avx2: return false;
#endif
  }
  return false;
}
}  // namespace

YuvRowsFn yuv_rows_of(YuvRowVariant variant) {
  if (!processor_has(variant)) return nullptr;
  switch (variant) {
    case YuvRowVariant::scalar: return yuv_row_variants::rows_scalar;
#if defined(__x86_64__)
    case YuvRowVariant::sse2: return yuv_row_variants::rows_sse2;
    case YuvRowVariant::avx2: return yuv_row_variants::rows_avx2;
#else
    default: return nullptr;
#endif
  }
  return nullptr;
}

YuvRowVariant widest_yuv_row_variant() {
  // Worked out on the first call and kept. The list runs from narrow to wide, so the last
  // supported entry wins, and scalar remains when neither is supported.
  static const YuvRowVariant widest = [] {
    YuvRowVariant best = YuvRowVariant::scalar;
    for (YuvRowVariant v : {YuvRowVariant::sse2, YuvRowVariant::avx2})
      if (processor_has(v)) best = v;
    return best;
  }();
  return widest;
}

std::string_view yuv_row_variant_name(YuvRowVariant variant) {
  switch (variant) {
    case YuvRowVariant::scalar: return "scalar";
    case YuvRowVariant::sse2: return "sse2";
    case YuvRowVariant::avx2: return "avx2";
  }
  return "scalar";
}

}  // namespace kestrava::recorder
