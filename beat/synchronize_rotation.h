#pragma once
// SynchronizeRotation: spins its object about its own z axis at `defaultPos` degrees per second;
// a beat raises that speed to `max`, and between beats it eases toward `min`.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizeRotation : public SoundSyncer {
 public:
  float max = 0;         // beat value of the spin speed
  float min = 0;         // rest value
  float defaultPos = 0;  // current spin speed, degrees per second
  bool isInvertRotate = false;
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;
};

void register_synchronize_rotation_class();

}  // namespace kestrava
