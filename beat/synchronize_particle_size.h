#pragma once
// SynchronizeParticleSize: raises the size-over-lifetime multipliers of the particle system on its
// object chosen by `axis` to `max` on each beat (with `XYZ`, x, then y, then z, on one clock) and
// lets them settle toward `min` between beats, at the slow rate `timeStep`.
#include "beat/sound_syncer.h"
#include "common/axis.h"

namespace kestrava {

class SynchronizeParticleSize : public SoundSyncer {
 public:
  Axis axis = Axis::XYZ;
  float max = 0;  // beat value
  float min = 0;  // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;

 private:
  Routine ParticleSimmulation(float target);
};

void register_synchronize_particle_size_class();

}  // namespace kestrava
