#pragma once
// SynchronizeVibration: shakes its object in its local x-y plane around the position it had at
// start, within a radius that jumps to `max` on a beat and settles toward `min`. The shake comes
// from the seeded random source, so a run with the same seed shakes the same way.
#include "beat/sound_syncer.h"
#include "common/vector_math.h"

namespace kestrava {

class SynchronizeVibration : public SoundSyncer {
 public:
  float max = 10;  // beat value of the shake radius
  float min = 0;   // rest value
  bool _IsAffectedToUserSetting = false;

  void OnStart() override;
  void OnBeat() override;
  void OnUpdate() override;

  float shake_radius() const { return scaleQty; }
  Vec3 centre() const { return currPos; }

 private:
  float scaleQty = 0;  // current shake radius
  Vec3 currPos{};      // local position the shake is centred on
};

void register_synchronize_vibration_class();

}  // namespace kestrava
