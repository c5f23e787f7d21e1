#pragma once
// Each particle system draws from its own stream, seeded from the one seeded random source, so its
// particles do not depend on how many other systems ran or in which order.
#include <cstdint>

namespace kestrava::particles {

// splitmix64: small, fast and well mixed; enough for visual randomness.
inline std::uint64_t next_random(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// In [0, 1).
inline float random_unit(std::uint64_t& state) {
  return static_cast<float>(next_random(state) >> 40) * (1.0f / 16777216.0f);
}

// A fixed value in [0, 1) derived from a particle's seed and a salt, so a particle keeps the same
// pick between two curves for its whole life.
inline float seed_pick(std::uint32_t seed, std::uint32_t salt) {
  std::uint64_t s = (static_cast<std::uint64_t>(seed) << 32) | salt;
  return random_unit(s);
}

}  // namespace kestrava::particles
