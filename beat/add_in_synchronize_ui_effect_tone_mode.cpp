/*
 * Moves a threshold and two tone amounts into a synchronizer and binds them to data names.
 */
#include "beat/add_in_synchronize_ui_effect_tone_mode.h"

namespace kestrava {

void AddInSynchronizeUiEffectToneMode::copy_to(SynchronizeUiEffectToneMode& s) {
  s.bias = Beats;
  // Unset amounts are 1 on the beat and 0.1 at rest, so the two ends differ even when a theme
  // gives neither.
  s.max = BeatAmount;
  s.min = RestAmount;
}

void register_add_in_synchronize_ui_effect_tone_mode_class() {
  define_class<AddInSynchronizeUiEffectToneMode>("AddInSynchronizeUiEffectToneMode", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeUiEffectToneMode::Beats);
    c.field("BeatAmount", &AddInSynchronizeUiEffectToneMode::BeatAmount);
    c.field("RestAmount", &AddInSynchronizeUiEffectToneMode::RestAmount);
  });
}

}  // namespace kestrava
