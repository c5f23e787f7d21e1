#pragma once
// The one seeded random source. Every random choice goes through it, so a run with the same seed
// makes the same choices. Main thread only.
#include <cstdint>

#include "common/vector_math.h"

namespace kestrava::random {

void seed(std::uint64_t seed);
std::uint32_t next_u32();
// Integer in [min, max); returns min when the range is empty.
int range(int min, int max_exclusive);
// Float in [min, max].
float range(float min, float max);
// Float in [0, 1].
float value();
Vec3 inside_unit_sphere();
Vec2 inside_unit_circle();

}  // namespace kestrava::random
