#pragma once
// SynchronizePosition: lifts its object along the local y axis on each beat (to `max`) and lets it
// settle back toward `min` between beats; x and z stay free for anything else that moves them.
#include "beat/sound_syncer.h"

namespace kestrava {

class SynchronizePosition : public SoundSyncer {
 public:
  float max = 0;  // beat value of the local y position
  float min = 0;  // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;

 private:
  float local_y() const;
  void set_local_y(float y);
};

void register_synchronize_position_class();

}  // namespace kestrava
