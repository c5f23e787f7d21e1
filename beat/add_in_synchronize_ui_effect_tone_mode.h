#pragma once
// AddInSynchronizeUiEffectToneMode: adds a SynchronizeUiEffectToneMode at start (Beats → bias,
// BeatAmount → max, RestAmount → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_ui_effect_tone_mode.h"

namespace kestrava {

class AddInSynchronizeUiEffectToneMode : public AddInConfigurator<SynchronizeUiEffectToneMode> {
 public:
  float Beats = 0;
  float BeatAmount = 1;
  float RestAmount = 0.1f;

 protected:
  void copy_to(SynchronizeUiEffectToneMode& s) override;
};

void register_add_in_synchronize_ui_effect_tone_mode_class();

}  // namespace kestrava
