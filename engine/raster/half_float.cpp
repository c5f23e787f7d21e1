/*
 * Converts between 32-bit floats and 16-bit halves by integer work on their bit patterns. The row
 * functions at the end go through a table of two function pointers, which starts on the plain
 * loops and moves to the F16C versions when the processor has both F16C and AVX. The plain loops
 * call the scalar functions for each element, so those define the rounding the vector path has to
 * match.
 */
#include "engine/raster/half_float.h"

#include <cstring>

#include "engine/raster/half_float_variants.h"

namespace kestrava::raster {

std::uint16_t float_to_half(float f) {
  std::uint32_t x;
  std::memcpy(&x, &f, 4);
  const std::uint32_t sign = (x >> 16) & 0x8000u;
  const std::uint32_t exp = (x >> 23) & 0xffu;
  std::uint32_t mant = x & 0x7fffffu;
  // A NaN keeps a set mantissa bit; without 0x200 it would turn into infinity.
  if (exp == 0xff) return static_cast<std::uint16_t>(sign | 0x7c00u | (mant ? 0x200u : 0));
  int e = static_cast<int>(exp) - 127 + 15;
  if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7c00u);
  if (e <= 0) {
    // Below 2^-25 even rounding up cannot reach the smallest half, 2^-24, so only the sign
    // survives.
    if (e < -10) return static_cast<std::uint16_t>(sign);
    mant |= 0x800000u;
    // The implicit leading bit is now explicit, and the shift runs from 14 (e = 0) to 24 (e =
    // -10). Ties go to even: exactly 2^-25 gives 0, anything just above gives 1.
    const int shift = 14 - e;
    std::uint32_t h = mant >> shift;
    const std::uint32_t rem = mant & ((1u << shift) - 1);
    const std::uint32_t half = 1u << (shift - 1);
    if (rem > half || (rem == half && (h & 1))) ++h;
    return static_cast<std::uint16_t>(sign | h);
  }
  std::uint32_t h = (static_cast<std::uint32_t>(e) << 10) | (mant >> 13);
  const std::uint32_t rem = mant & 0x1fffu;
  if (rem > 0x1000u || (rem == 0x1000u && (h & 1))) ++h;  // may carry into the exponent: still right
  return static_cast<std::uint16_t>(sign | h);
}

float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h & 0x8000u) << 16;
  const std::uint32_t exp = (h >> 10) & 0x1fu;
  std::uint32_t mant = h & 0x3ffu;
  std::uint32_t x;
  if (exp == 0) {
    if (mant == 0) {
      x = sign;
    } else {
      // Shifts a subnormal until its leading bit reaches 0x400: mantissa 1 takes ten shifts,
      // leaving e = 9 and exponent field 103, which is 2^-24.
      int e = -1;
      do {
        ++e;
        mant <<= 1;
      } while (!(mant & 0x400u));
      x = sign | (static_cast<std::uint32_t>(127 - 15 - e) << 23) | ((mant & 0x3ffu) << 13);
    }
  } else if (exp == 31) {
    x = sign | 0x7f800000u | (mant << 13);
  } else {
    x = sign | ((exp - 15 + 127) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &x, 4);
  return f;
}

namespace half_variants {

void halves_to_floats_plain(const std::uint16_t* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = half_to_float(in[i]);
}
void floats_to_halves_plain(const float* in, std::uint16_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = float_to_half(in[i]);
}

#if defined(__x86_64__)
bool f16c_available() { return __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx"); }
#endif

}  // namespace half_variants

namespace {

// Picked once, at first use.
struct Converters {
  void (*to_floats)(const std::uint16_t*, float*, std::size_t) = half_variants::halves_to_floats_plain;
  void (*to_halves)(const float*, std::uint16_t*, std::size_t) = half_variants::floats_to_halves_plain;
  Converters() {
#if defined(__x86_64__)
    if (half_variants::f16c_available()) {
      to_floats = half_variants::halves_to_floats_f16c;
      to_halves = half_variants::floats_to_halves_f16c;
    }
#endif
  }
};
const Converters& converters() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const Converters c;
  return c;
}

}  // namespace

void halves_to_floats(const std::uint16_t* in, float* out, std::size_t count) { converters().to_floats(in, out, count); }
void floats_to_halves(const float* in, std::uint16_t* out, std::size_t count) { converters().to_halves(in, out, count); }

}  // namespace kestrava::raster
