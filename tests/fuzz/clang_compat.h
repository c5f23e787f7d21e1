#pragma once
// Forced into every file of the clang builds (CMakePresets.json, presets "fuzz" and "fuzz-coverage").
// Clang 14 knows no "f16c" for __builtin_cpu_supports: that one is read from CPUID, the others are
// clang's own, so the sanitizer pass checks the same vector paths the optimised build takes.
#include <cpuid.h>

static inline int kestrava_cpu_supports(const char* feature) {
  if (__builtin_strcmp(feature, "f16c") == 0) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
  }
  if (__builtin_strcmp(feature, "avx") == 0) return __builtin_cpu_supports("avx");
  if (__builtin_strcmp(feature, "avx2") == 0) return __builtin_cpu_supports("avx2");
  if (__builtin_strcmp(feature, "avx512f") == 0) return __builtin_cpu_supports("avx512f");
  if (__builtin_strcmp(feature, "avx512bw") == 0) return __builtin_cpu_supports("avx512bw");
  return 0;  // a feature not listed here: the plain path
}
#define __builtin_cpu_supports(feature) kestrava_cpu_supports(feature)
