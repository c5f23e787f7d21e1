#pragma once
// SynchronizeUiEffectToneMode: raises the effect factor of the UI tone effect on its object to `max`
// on each beat and lets it settle toward `min` between beats.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizeUiEffectToneMode : public SoundSyncer {
 public:
  float max = 1;    // beat value of the effect factor
  float min = 0.1f; // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;
};

void register_synchronize_ui_effect_tone_mode_class();

}  // namespace kestrava
