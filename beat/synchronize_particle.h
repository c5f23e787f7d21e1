#pragma once
// SynchronizeParticle: raises the simulation speed of the particle system on its object to `max` on
// each beat and lets it settle toward `min` between beats.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizeParticle : public SoundSyncer {
 public:
  float max = 0;  // beat value
  float min = 0;  // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;
};

void register_synchronize_particle_class();

}  // namespace kestrava
