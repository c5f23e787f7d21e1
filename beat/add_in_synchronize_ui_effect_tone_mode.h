/*
 * Passes a theme's beat and rest amounts to a newly added synchronizer through the rows of
 * mapping().
 */
#pragma once
// AddInSynchronizeUiEffectToneMode: adds a SynchronizeUiEffectToneMode at start (Beats → bias,
// BeatAmount → max, RestAmount → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_ui_effect_tone_mode.h"

namespace kestrava {

class AddInSynchronizeUiEffectToneMode : public AddInConfigurator<AddInSynchronizeUiEffectToneMode, SynchronizeUiEffectToneMode> {
 public:
  float Beats = 0;
  float BeatAmount = 1;
  float RestAmount = 0.1f;

  // The start step reads these rows once and copies plain floats, so changing a field here
  // afterwards does not reach the synchronizer.
  static auto mapping() {
    using C = AddInSynchronizeUiEffectToneMode;
    using S = SynchronizeUiEffectToneMode;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("BeatAmount", &C::BeatAmount, &S::max),
        copied("RestAmount", &C::RestAmount, &S::min)
    };
  }
};

void register_add_in_synchronize_ui_effect_tone_mode_class();

}  // namespace kestrava
