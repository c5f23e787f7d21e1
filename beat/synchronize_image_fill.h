#pragma once
// SynchronizeImageFill: raises the fill amount of the UI image on its object to `max` on each beat
// and lets it settle toward `min` between beats.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizeImageFill : public SoundSyncer {
 public:
  float max = 1;    // beat value of the fill amount
  float min = 0.1f; // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;
};

void register_synchronize_image_fill_class();

}  // namespace kestrava
