/*
 * Moves a particle system's simulation speed to max on a beat and eases it toward min when
 * m_IsBeat is clear, looking the system up on each call.
 */
#include "beat/synchronize_particle.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "platform/particles.h"

namespace kestrava {

void SynchronizeParticle::OnBeat() {
  SoundSyncer::OnBeat();
  ParticleSystem* d = get_component<ParticleSystem>();
  if (!d) return;  // said by the per-frame step, which then does nothing
  // Both max and min default to 0, so a component left unconfigured drives the speed toward 0 on
  // beats and between them.
  restart_beat_routine("ParticleSimmulation", move_to(max, [d] { return d->main.simulation_speed; },
                                            beat::write_through(Ref<ParticleSystem>(d), [](ParticleSystem& c, float v) { c.main.simulation_speed = v; })));
}

void SynchronizeParticle::OnUpdate() {
  ParticleSystem* d = driven<ParticleSystem>("ParticleSystem");
  if (!d) return;
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  d->main.simulation_speed = beat::ease_back(d->main.simulation_speed, min, TotalTimeT, time::delta());
}

void register_synchronize_particle_class() {
  define_class<SynchronizeParticle>("SynchronizeParticle", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeParticle::max);
    c.field("min", &SynchronizeParticle::min);
  });
}

}  // namespace kestrava
