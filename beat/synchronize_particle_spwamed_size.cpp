/*
 * Animates a private size value with the beat and copies it to the particle renderer every frame.
 * The beat routine touches only that value, so it can start without a renderer.
 */
#include "beat/synchronize_particle_spwamed_size.h"

#include "beat/beat_fields.h"
#include "platform/particles.h"

namespace kestrava {

void SynchronizeParticleSpwamedSize::OnBeat() {
  SoundSyncer::OnBeat();
  restart_beat_routine("SpwamSize", move_to(max, [this] { return current; }, [this](float v) { current = v; }));
}

void SynchronizeParticleSpwamedSize::OnUpdate() {
  ParticleRenderer* r = driven<ParticleRenderer>("ParticleRenderer");
  if (!r) return;
  // Copied before the base update and the easing below, so a value eased in this frame reaches the
  // renderer in the next one.
  r->min_particle_size = current;
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  current = beat::ease_back(current, min, TotalTimeT, time::delta());
}

void register_synchronize_particle_spwamed_size_class() {
  define_class<SynchronizeParticleSpwamedSize>("SynchronizeParticleSpwamedSize", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeParticleSpwamedSize::max);
    c.field("min", &SynchronizeParticleSpwamedSize::min);
  });
}

}  // namespace kestrava
