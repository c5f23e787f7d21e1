#include "beat/synchronize_particle_size.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "platform/particles.h"

namespace kestrava {

namespace {

float ParticleSizeOverLifetimeModule::*multiplier_of(Axis a) {
  switch (a) {
    case Axis::x:
      return &ParticleSizeOverLifetimeModule::x_multiplier;
    case Axis::y:
      return &ParticleSizeOverLifetimeModule::y_multiplier;
    case Axis::z:
      return &ParticleSizeOverLifetimeModule::z_multiplier;
    default:
      return nullptr;
  }
}

}  // namespace

void SynchronizeParticleSize::OnBeat() {
  SoundSyncer::OnBeat();
  restart_beat_routine("ParticleSimmulation", ParticleSimmulation(max));
}

Routine SynchronizeParticleSize::ParticleSimmulation(float target) {
  ParticleSystem* ps = get_component<ParticleSystem>();
  if (!ps) co_return;  // said by the per-frame step, which then does nothing
  const Ref<ParticleSystem> ref(ps);
  if (auto m = multiplier_of(axis)) {
    Routine move = move_to(target, [ps, m] { return ps->size_over_lifetime.*m; },
                           beat::write_through(ref, [m](ParticleSystem& p, float v) { p.size_over_lifetime.*m = v; }));
    co_await std::move(move);
    co_return;
  }
  if (axis != Axis::XYZ) co_return;  // a value that names no axis: m_IsBeat stays set
  // One clock for the three: once x has arrived it has passed the rise, so y and z each take the
  // target in one step.
  const ParticleSizeOverLifetimeModule& s = ps->size_over_lifetime;
  const float starts[3] = {s.x_multiplier, s.y_multiplier, s.z_multiplier};
  float elapsed = 0;
  for (int i = 0; i < 3; ++i) {
    const auto m = multiplier_of(static_cast<Axis>(i + 1));
    float value = starts[i];
    while (!beat::arrived(value, target)) {
      value = beat::interpolate(starts[i], target, beat::rise_fraction(elapsed, timeToBeat));
      elapsed += time::delta();
      ParticleSystem* now = ref.get();
      if (!now) co_return;
      now->size_over_lifetime.*m = value;
      co_await next_frame();
    }
  }
  m_IsBeat = false;
}

void SynchronizeParticleSize::OnUpdate() {
  ParticleSystem* ps = driven<ParticleSystem>("ParticleSystem");
  if (!ps) return;
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  // This one eases back at the rate timeStep, not TotalTimeT.
  const float dt = time::delta();
  ParticleSizeOverLifetimeModule& s = ps->size_over_lifetime;
  auto ease = [&](float& v) { v = beat::ease_back(v, min, timeStep, dt); };
  if (auto m = multiplier_of(axis)) {
    ease(s.*m);
  } else if (axis == Axis::XYZ) {
    ease(s.x_multiplier);
    ease(s.y_multiplier);
    ease(s.z_multiplier);
  }
}

void register_synchronize_particle_size_class() {
  define_class<SynchronizeParticleSize>("SynchronizeParticleSize", [](auto& c) {
    synchronizer_fields(c);
    c.field("axis", &SynchronizeParticleSize::axis);
    c.field("max", &SynchronizeParticleSize::max);
    c.field("min", &SynchronizeParticleSize::min);
  });
}

}  // namespace kestrava
