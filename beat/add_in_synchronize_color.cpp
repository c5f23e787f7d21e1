/*
 * Passes a color configurator's settings to the SynchronizeColor that the shared start step has
 * just added, and registers those settings by name.
 */
#include "beat/add_in_synchronize_color.h"

namespace kestrava {

// Runs once, from on_start. Later changes to Beats, UseWithoutSelf or restColor don't reach the
// synchronizer, as these are copied by value.
void AddInSynchronizeColor::copy_to(SynchronizeColor& s) {
  s.bias = Beats;
  s.shouldChangeParticleMatColor = UseWithoutSelf;
  s.colors = beatColors;
  s.defaultColor = restColor;
  s._ImageList = _ImageList;
  s._TextList = _TextList;
  s._ParticleSystem = _ParticleSystem;
  s._Lights = _Lights;
}

void register_add_in_synchronize_color_class() {
  define_class<AddInSynchronizeColor>("AddInSynchronizeColor", [](auto& c) {
    // Adds the setting inherited from the base.
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeColor::Beats);
    c.field("UseWithoutSelf", &AddInSynchronizeColor::UseWithoutSelf);
    c.field("beatColors", &AddInSynchronizeColor::beatColors);
    c.field("restColor", &AddInSynchronizeColor::restColor);
    c.field("_ImageList", &AddInSynchronizeColor::_ImageList);
    c.field("_TextList", &AddInSynchronizeColor::_TextList);
    c.field("_ParticleSystem", &AddInSynchronizeColor::_ParticleSystem);
    c.field("_Lights", &AddInSynchronizeColor::_Lights);
  });
}

}  // namespace kestrava
