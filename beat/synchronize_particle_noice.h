#pragma once
// SynchronizeParticleNoice: raises the noise strength of the particle system on its object on each
// beat and lets it settle between beats: the one strength toward `max` and `min`, or, when the noise
// has separate axes, the three per-axis strengths toward `_beatNoice` and `_restNoice`.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizeParticleNoice : public SoundSyncer {
 public:
  float max = 0;            // beat value of the one strength
  float min = 0;            // rest value of the one strength
  Vec3 _beatNoice{0, 0, 0};  // beat values of the per-axis strengths
  Vec3 _restNoice{0, 0, 0};  // rest values of the per-axis strengths
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;

 private:
  Routine ParticleNoice(float target, Vec3 vector_target);
};

void register_synchronize_particle_noice_class();

}  // namespace kestrava
