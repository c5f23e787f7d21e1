#pragma once
// SynchronizeParticle: raises the simulation speed of the particle system on its object to `max` on
// each beat and lets it settle toward `min` between beats.
#include "beat/single_value_sync.h"
#include "platform/particles.h"

namespace kestrava {

class SynchronizeParticle : public SingleValueSync<SynchronizeParticle, ParticleSystem> {
 public:
  SynchronizeParticle() : SingleValueSync(0, 0) {}
  static constexpr const char* kRoutine = "ParticleSimmulation";
  static constexpr const char* kDriven = "ParticleSystem";
  static float& value(ParticleSystem& l) { return l.main.simulation_speed; }
};

void register_synchronize_particle_class();

}  // namespace kestrava
