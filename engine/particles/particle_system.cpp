// The particle system's playback and simulation: emission by rate and bursts over its cycle, the
// emitter shapes, gravity and the noise field, ages and deaths.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/frame_time.h"
#include "common/random.h"
#include "engine/particles/noise_field.h"
#include "engine/particles/particle_random.h"
#include "platform/particles.h"

namespace kestrava {

using particles::random_unit;
using particles::seed_pick;

namespace {

constexpr float kMinDuration = 0.05f;
// A single huge step (a stalled frame) replays at most this many whole cycles of emission.
constexpr int kMaxReplayedCycles = 4;
// Emissions tried in one step, per particle that fits: what rate and bursts ask for beyond this (say
// particles that die at birth) is dropped, so a step costs bounded work whatever the values.
constexpr std::size_t kEmissionsPerStepPerParticle = 2 * (kMaxReplayedCycles + 2);

// Salts for the per-particle picks between two curves.
constexpr std::uint32_t kSaltSize = 1, kSaltNoise = 2;

// Above kMinDuration; NaN and values below count as it.
float cycle_length(const ParticleMainModule& m) { return m.duration > kMinDuration ? m.duration : kMinDuration; }

// A count from outside (a rounded burst count, a rate times a step) as a number of emissions: at
// most `cap`; NaN and values below 1 are none.
std::size_t bounded_count(float v, std::size_t cap) {
  // The negated test also catches NaN. The cap is checked before the cast because converting a
  // float beyond the integer's range is undefined.
  if (!(v >= 1)) return 0;
  if (v >= static_cast<float>(cap)) return cap;
  return static_cast<std::size_t>(v);
}

// No particle lives longer than this; emissions older than it are skipped without drawing randoms.
float lifetime_bound(const MinMaxCurve& c) {
  switch (c.mode) {
    case CurveMode::constant: return c.constant_max;
    case CurveMode::two_constants: return std::max(c.constant_min, c.constant_max);
    // Infinity turns off the age skip in run_cycle for the other modes; emit_one still drops each
    // particle already dead by the end of the step.
    default: return std::numeric_limits<float>::infinity();
  }
}

struct Emission {
  Vec3 position;
  Vec3 direction;
};

Vec3 turn(Vec3 v, float degrees) {
  const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

Emission sample_shape(const ParticleShapeModule& s, std::uint64_t& rng) {
  // Straight up from the origin: the result when the shape is off, and the direction box and edge
  // keep.
  Emission e{{0, 0, 0}, {0, 1, 0}};
  if (!s.enabled) return e;
  switch (s.shape) {
    case EmitterShape::circle: {
      const float a = random_unit(rng) * s.arc * kDegToRad;
      const float inner = 1 - std::clamp(s.radius_thickness, 0.0f, 1.0f);
      // Interpolating squared radii and taking the root spreads particles evenly by area. With
      // thickness 1, a draw of 0.25 gives half the radius, which encloses a quarter of the disc.
      // Thickness 0 makes inner 1, so all land on the rim.
      const float u = lerp(inner * inner, 1.0f, random_unit(rng));
      const float r = s.radius * std::sqrt(u);
      e.direction = {std::cos(a), std::sin(a), 0};
      e.position = e.direction * r;
      break;
    }
    case EmitterShape::cone: {
      // One draw sets both place and lean, so the cone is a flat fan: 0 starts in the middle going
      // straight up, 1 starts at the right edge leaning by the full angle.
      const float u = random_unit(rng) * 2 - 1;
      const float a = u * s.angle * kDegToRad;
      e.position = {u * s.radius, 0, 0};
      e.direction = {std::sin(a), std::cos(a), 0};
      break;
    }
    case EmitterShape::box: {
      const float x = random_unit(rng) - 0.5f, y = random_unit(rng) - 0.5f;
      e.position = {x * s.box_size.x, y * s.box_size.y, 0};
      break;
    }
    case EmitterShape::edge: {
      e.position = {(random_unit(rng) * 2 - 1) * s.radius, 0, 0};
      break;
    }
  }
  // Turned about the emitter's origin before the offset is added, so rotation does not swing the
  // offset itself.
  if (s.rotation != 0) {
    e.position = turn(e.position, s.rotation);
    e.direction = turn(e.direction, s.rotation);
  }
  e.position = e.position + s.position;
  return e;
}

}  // namespace

// An automatic seed is drawn once and later plays continue its sequence; a fixed seed restarts the
// sequence on every call, so a replay repeats the same draws.
void ParticleSystem::reseed() {
  if (main.auto_random_seed) {
    if (!seeded_) random_state_ = (static_cast<std::uint64_t>(random::next_u32()) << 32) | random::next_u32();
  } else {
    random_state_ = main.random_seed;
  }
  seeded_ = true;
}

// Resumes a paused cycle where it was and does nothing while already emitting. After a stop that
// left particles alive, it starts a new cycle and keeps them.
void ParticleSystem::play() {
  if (paused_) {
    paused_ = false;
    if (playing_) return;
  }
  if (playing_ && emitting_) return;
  reseed();
  playing_ = emitting_ = true;
  cycle_time_ = 0;
  rate_carry_ = 0;
  delay_left_ = std::max(0.0f, main.start_delay.evaluate(0, random_unit(random_state_)));
}

void ParticleSystem::pause() {
  if (playing_ || !particles_.empty()) paused_ = true;
}

// Without clearing, live particles keep playing_ true, and simulate() ends playback once the last
// has died.
void ParticleSystem::stop(bool clear_particles) {
  emitting_ = false;
  paused_ = false;
  cycle_time_ = 0;
  if (clear_particles) clear();
  if (particles_.empty()) playing_ = false;
}

void ParticleSystem::clear() { particles_.clear(); }

// Works without play(), hence the seeding here. The particles start at age 0 and take their curve
// values from the current point of the cycle.
void ParticleSystem::emit(int n) {
  if (!seeded_) reseed();
  const float fraction = cycle_time_ / cycle_length(main);
  const auto cap = static_cast<std::size_t>(std::max(0, main.max_particles));
  const std::size_t count = bounded_count(static_cast<float>(n), cap);
  for (std::size_t i = 0; i < count && particles_.size() < cap; ++i) emit_one(0, fraction);
}

void ParticleSystem::emit_one(float age, float t) {
  if (particles_.size() >= static_cast<std::size_t>(std::max(0, main.max_particles))) return;
  std::uint64_t& rng = random_state_;
  Particle p;
  p.seed = static_cast<std::uint32_t>(particles::next_random(rng));
  p.lifetime = main.start_lifetime.evaluate(t, random_unit(rng));
  const float speed = main.start_speed.evaluate(t, random_unit(rng));
  p.start_size = std::max(0.0f, main.start_size.evaluate(t, random_unit(rng)));
  p.rotation = main.start_rotation.evaluate(t, random_unit(rng));
  p.start_color = main.start_color.evaluate(random_unit(rng));
  Emission e = sample_shape(shape, rng);
  // Tested after the draws, so a particle that would die within the step advances the random
  // sequence just as a surviving one does. The negated form also rejects a NaN lifetime.
  if (!(p.lifetime > 0) || !(age < p.lifetime)) return;
  Vec3 velocity = e.direction * speed;
  Vec3 gravity{0, -main.gravity, 0};
  if (main.simulation_space == SimulationSpace::world) {
    const Mat4 w = transform().world_matrix();
    e.position = w.transform_point(e.position);
    velocity = w.transform_vector(velocity);
  } else if (main.gravity != 0) {
    // Local particles are stored in the emitter's space, so world-down gravity is brought into it;
    // otherwise a rotated emitter would make them fall sideways.
    gravity = transform().world_matrix().inverse().transform_vector(gravity);
  }
  // Emitted part-way through the step: it has already flown for `age` seconds.
  p.age = age;
  // With speed 4 upwards, gravity 10 and age 0.5, the particle is 2 - 1.25 = 0.75 up and its
  // velocity is 4 - 5 = -1.
  p.position = e.position + velocity * age + gravity * (0.5f * age * age);
  p.velocity = velocity + gravity * age;
  particles_.push_back(p);
}

// Splits the step at cycle ends. In each segment `left` is the time still to come after it, which
// is added to every emission's age.
void ParticleSystem::run_cycle(float dt) {
  float left = dt;
  if (delay_left_ > 0) {
    // The delay uses up only its own part of the step: with 0.3 left and a step of 0.5, the
    // remaining 0.2 emits.
    const float d = std::min(delay_left_, left);
    delay_left_ -= d;
    left -= d;
    if (delay_left_ > 0) return;
  }
  const float length = cycle_length(main);
  if (!(cycle_time_ >= 0 && cycle_time_ < length)) {
    // The duration became shorter than the time into the cycle: that cycle is over.
    if (!main.looping) {
      cycle_time_ = length;
      emitting_ = false;
      return;
    }
    cycle_time_ = 0;
  }
  // Drops whole cycles only, so the position in the cycle at the end is unchanged. With length 1,
  // a step of 10.25 becomes 0.25 + 4 = 4.25.
  if (main.looping && left > length * (kMaxReplayedCycles + 1)) {
    const double rest = std::fmod(static_cast<double>(left), static_cast<double>(length));
    left = static_cast<float>(rest + static_cast<double>(length) * kMaxReplayedCycles);
  }
  const std::size_t cap = static_cast<std::size_t>(std::max(0, main.max_particles));
  // Shared by bursts and rate across all segments of the step: 100 particles allow 1200 tries.
  std::size_t budget = kEmissionsPerStepPerParticle * cap;
  const float oldest = lifetime_bound(main.start_lifetime);
  while (left > 0 && emitting_) {
    const float from = cycle_time_;
    const float seg = std::min(left, length - from);
    const float to = from + seg;
    left -= seg;
    // A particle emitted at cycle time te is (to - te) + left seconds old at the end of the step.
    if (emission.enabled) {
      // Curves are read once per segment, at its start; rate emissions still pass their own cycle
      // fraction to emit_one.
      const float fraction = from / length;
      for (const ParticleBurst& b : emission.bursts) {
        const int cycles = std::clamp(b.cycles, 1, 100'000);
        for (int c = 0; c < cycles; ++c) {
          const float bt = b.time + static_cast<float>(c) * std::max(0.0f, b.interval);
          // Burst times never decrease with c, so the rest can be left too. Segments are
          // half-open: a burst exactly at `to` waits for the next one and fires once.
          if (bt >= length || bt >= to) break;
          if (bt < from || (to - bt) + left >= oldest) continue;
          const float count = std::round(b.count.evaluate(fraction, random_unit(random_state_)));
          const std::size_t n = std::min(bounded_count(count, cap), budget);
          budget -= n;
          for (std::size_t i = 0; i < n && particles_.size() < cap; ++i) emit_one((to - bt) + left, fraction);
        }
      }
      const float rate = main.max_particles > 0 ? emission.rate_over_time.evaluate(fraction, random_unit(random_state_)) : 0;
      if (rate > 0 && std::isfinite(rate)) {
        // The carry holds the fraction of an emission still owed. At rate 10 a segment of 0.25
        // makes 2.5: two are emitted, at 0.1 and 0.2, and 0.5 is carried, so the next comes at
        // 0.3.
        const float total = rate_carry_ + rate * seg;
        const float whole = std::floor(total);
        // With more due than fit, the latest ones are emitted: the earlier would be pushed out.
        const std::size_t n = std::min(bounded_count(whole, cap), budget);
        budget -= n;
        // Emissions are numbered from 1 to `whole`; with 10 due and room for 4 this starts at 7.
        const double first = static_cast<double>(whole) - static_cast<double>(n) + 1;
        for (std::size_t i = 0; i < n; ++i) {
          const double k = first + static_cast<double>(i);
          const auto te = static_cast<float>(from + (k - rate_carry_) / rate);
          const float at = std::clamp(te, from, to);
          if (particles_.size() < cap) emit_one((to - at) + left, std::min(at / length, 1.0f));
        }
        // Emissions dropped by the cap or budget are not carried over, so no backlog builds up.
        rate_carry_ = std::isfinite(total) ? total - whole : 0;
      }
    }
    cycle_time_ = to;
    if (cycle_time_ >= length) {
      if (main.looping) {
        cycle_time_ = 0;
      } else {
        cycle_time_ = length;
        // Also ends the loop, leaving any time after the cycle's end unused.
        emitting_ = false;
      }
    }
  }
}

void ParticleSystem::move_particles(float dt) {
  if (particles_.empty()) return;
  Vec3 gravity{0, -main.gravity, 0};
  if (main.gravity != 0 && main.simulation_space == SimulationSpace::local)
    gravity = transform().world_matrix().inverse().transform_vector(gravity);
  const bool noisy = noise.enabled;
  const float freq = noise.frequency;
  const auto scroll = static_cast<float>(std::clamp(noise_time_, -1e30, 1e30));  // any speed fits a float
  for (Particle& p : particles_) {
    p.age += dt;
    if (noisy) {
      const float t = p.age / p.lifetime;
      // Comes from the particle's own seed, so it keeps the same place between two curves for life
      // instead of jittering each step.
      const float pick = seed_pick(p.seed, kSaltNoise);
      const Vec3 n = particles::noise_vector(p.position.x * freq, p.position.y * freq, scroll, false);
      Vec3 s;
      if (noise.separate_axes)
        s = {noise.strength_x.evaluate(t, pick), noise.strength_y.evaluate(t, pick), noise.strength_z.evaluate(t, pick)};
      else
        s = Vec3{1, 1, 1} * noise.strength_x.evaluate(t, pick);
      // Noise shifts the position and leaves the velocity alone, so its push does not build up
      // over time.
      p.position = p.position + n * s * dt;
    }
    // Velocity is updated before position, so the move already includes this step's gravity.
    p.velocity = p.velocity + gravity * dt;
    p.position = p.position + p.velocity * dt;
  }
  // The negated test also removes particles whose age or lifetime is NaN.
  std::erase_if(particles_, [](const Particle& p) { return !(p.age < p.lifetime); });
}

void ParticleSystem::simulate(float dt) {
  const float step = dt * main.simulation_speed;
  if (paused_ || !(step > 0) || !std::isfinite(step)) return;
  noise_time_ += static_cast<double>(step) * noise.scroll_speed;
  // Existing particles move before new ones are emitted, because emit_one already places new ones
  // at the end of the step; the other order would advance them twice.
  move_particles(step);
  if (playing_ && emitting_) run_cycle(step);
  if (!emitting_ && particles_.empty()) playing_ = false;
}

Vec2 ParticleSystem::particle_size(const Particle& p) const {
  float w = p.start_size, h = p.start_size;
  if (size_over_lifetime.enabled) {
    const auto& s = size_over_lifetime;
    const float t = p.age / p.lifetime;
    const float pick = seed_pick(p.seed, kSaltSize);
    const float fx = s.x.evaluate(t, pick) * s.x_multiplier;
    w *= fx;
    // Without separate axes the height takes the x curve and its multiplier, which keeps the
    // particle square.
    h *= s.separate_axes ? s.y.evaluate(t, pick) * s.y_multiplier : fx;
  }
  return {std::max(0.0f, w), std::max(0.0f, h)};
}

Color ParticleSystem::particle_color(const Particle& p) const {
  if (!color_over_lifetime.enabled) return p.start_color;
  // Multiplies the start colour, so a white curve leaves it unchanged.
  return p.start_color * color_over_lifetime.color.evaluate(p.age / p.lifetime);
}

void ParticleSystem::on_start() {
  if (main.play_on_start) play();
}

void ParticleSystem::on_late_update() { simulate(time::delta()); }

}  // namespace kestrava
