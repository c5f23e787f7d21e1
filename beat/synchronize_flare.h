#pragma once
// SynchronizeFlare: raises the brightness of the lens flare on its object to `max` on each beat and
// lets it settle toward `min` between beats.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizeFlare : public SoundSyncer {
 public:
  float max = 10;  // beat value
  float min = 0;  // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;
};

void register_synchronize_flare_class();

}  // namespace kestrava
