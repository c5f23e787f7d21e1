#pragma once
// SynchronizeParticleSpwamedSize: drives the minimum on-screen size of the particles of its object's
// renderer: a beat raises the driven size to `max`, which settles toward `min` between beats. The
// size is handed to the renderer at the start of each frame, so it shows the previous frame's value.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizeParticleSpwamedSize : public SoundSyncer {
 public:
  float max = 0;  // beat value
  float min = 0;  // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;

  // For tools and tests: the size being driven.
  float driven_size() const { return current; }

 private:
  float current = 0;
};

void register_synchronize_particle_spwamed_size_class();

}  // namespace kestrava
