#pragma once
// Inside the raster: the row conversions of half_float.h per instruction set. half_float.cpp picks
// one at first use; each gives the plain one's values bit for bit (NaNs stay NaNs, their payload
// aside).
#include <cstddef>
#include <cstdint>

namespace kestrava::raster::half_variants {

void halves_to_floats_plain(const std::uint16_t* in, float* out, std::size_t n);
void floats_to_halves_plain(const float* in, std::uint16_t* out, std::size_t n);

#if defined(__x86_64__)
// Built with F16C and AVX: call only where the processor has both (f16c_available()).
bool f16c_available();
void halves_to_floats_f16c(const std::uint16_t* in, float* out, std::size_t n);
void floats_to_halves_f16c(const float* in, std::uint16_t* out, std::size_t n);
#endif

}  // namespace kestrava::raster::half_variants
