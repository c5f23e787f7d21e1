/*
 * Derives its numbers from one shared generator state through next_u32, so each draw shifts the
 * sequence for later callers. Until seed is called the state holds fixed constants, and runs
 * repeat the same sequence.
 */
#include "common/random.h"

#include <cmath>

namespace kestrava::random {
namespace {

// xoshiro128**: small, fast, and the same sequence on every platform.
struct State {
  std::uint32_t s[4];
};

State& state() {
  static State st{{0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x12345678u}};
  return st;
}

std::uint32_t rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void seed(std::uint64_t seed) {
  std::uint64_t x = seed;
  std::uint64_t a = splitmix(x), b = splitmix(x);
  State& st = state();
  st.s[0] = static_cast<std::uint32_t>(a);
  st.s[1] = static_cast<std::uint32_t>(a >> 32);
  st.s[2] = static_cast<std::uint32_t>(b);
  st.s[3] = static_cast<std::uint32_t>(b >> 32);
  // An all-zero state would yield zeros forever, because the update only xors, shifts and rotates
  // it.
  if ((st.s[0] | st.s[1] | st.s[2] | st.s[3]) == 0) st.s[0] = 1;
}

std::uint32_t next_u32() {
  std::uint32_t* s = state().s;
  std::uint32_t result = rotl(s[1] * 5, 7) * 9;
  std::uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 11);
  return result;
}

int range(int min, int max_exclusive) {
  if (max_exclusive <= min) return min;
  std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max_exclusive) - min);
  // The high half of the 64-bit product scales the draw into the span: range(0, 6) with a draw of
  // 0x80000000 gives 3.
  return static_cast<int>(min + static_cast<std::int64_t>((static_cast<std::uint64_t>(next_u32()) * span) >> 32));
}

// The top 24 bits fit a float exactly, and dividing by 2^24 - 1 makes 1 itself reachable.
float value() { return static_cast<float>(next_u32() >> 8) / static_cast<float>((1u << 24) - 1); }

float range(float min, float max) { return min + (max - min) * value(); }

Vec3 inside_unit_sphere() {
  for (;;) {
    Vec3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    // Points outside the sphere are thrown away to keep the spread even, so the number of draws
    // per call varies.
    if (dot(p, p) <= 1.0f) return p;
  }
}

Vec2 inside_unit_circle() {
  for (;;) {
    Vec2 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (p.x * p.x + p.y * p.y <= 1.0f) return p;
  }
}

}  // namespace kestrava::random
