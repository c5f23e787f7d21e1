/*
 * Registers AddInSynchronizeUiEffectToneMode by name, with the shared flag and its mapping's three
 * fields.
 */
#include "beat/add_in_synchronize_ui_effect_tone_mode.h"

namespace kestrava {

void register_add_in_synchronize_ui_effect_tone_mode_class() {
  define_class<AddInSynchronizeUiEffectToneMode>("AddInSynchronizeUiEffectToneMode", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
