#pragma once
// A smooth deterministic noise field: gradient noise on an integer lattice hashed without tables,
// so the same point always gives the same value on every machine and thread.
#include "common/vector_math.h"

namespace kestrava::particles {

// Gradient noise at (x, y, z), about -1..1, continuous with continuous first derivatives.
float gradient_noise(float x, float y, float z);

// Independent channels of the field at a point of the plane and a moment of the field's scroll: x and
// y always, z only when asked (it moves nothing that shows in the plane).
Vec3 noise_vector(float x, float y, float scroll, bool with_z = true);

}  // namespace kestrava::particles
