#pragma once
// SynchronizeScale: pumps its object's local scale to `max` on each beat and lets it settle toward
// `min`. `axiss` chooses which components a beat shows; the others are held at their rest values.
#include "beat/sound_syncer.h"
#include "common/axis.h"
#include "common/vector_math.h"

namespace kestrava {

class SynchronizeScale : public SoundSyncer {
 public:
  Vec3 max{1.01f, 1.01f, 1.01f};  // beat value of the local scale
  Vec3 min{1, 1, 1};              // rest value
  Axis axiss = Axis::XYZ;         // any other value than the four members shows nothing
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;

 private:
  void show(Vec3 v);
};

void register_synchronize_scale_class();

}  // namespace kestrava
