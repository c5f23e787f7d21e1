#pragma once
// SynchronizeGrayscaleToneMode: raises the strength of the grayscale applier on its object to `max`
// on each beat and lets it settle toward `min` between beats. It needs the object's UI image first:
// without one it never finds the applier.
#include "beat/sound_syncer.h"
#include "effects/grayscale_effect_applier.h"
#include "platform/material.h"
#include "platform/ui.h"

namespace kestrava {

class SynchronizeGrayscaleToneMode : public SoundSyncer {
 public:
  float max = 1;    // beat value of the strength
  float min = 0.1f; // rest value
  bool _IsAffectedToUserSetting = false;

  void on_start() override;
  void OnBeat() override;
  void OnUpdate() override;

 private:
  Ref<Image> img;
  AssetRef<Material> mat;
  Ref<GrayscaleEffectApplier> grayscale;
};

void register_synchronize_grayscale_tone_mode_class();

}  // namespace kestrava
