#pragma once
// AddInSynchronizeColor: adds a SynchronizeColor at start (Beats → bias, UseWithoutSelf →
// shouldChangeParticleMatColor, beatColors → colors, restColor → defaultColor, and the four lists by
// their names). The arrays are shared with the synchronizer, not copied.
#include "beat/add_in_configurator.h"
#include "beat/synchronize_color.h"

namespace kestrava {

class AddInSynchronizeColor : public AddInConfigurator<SynchronizeColor> {
 public:
  float Beats = 0;
  bool UseWithoutSelf = false;
  SharedArray<Color> beatColors;
  Color restColor{0, 0, 0, 0};
  SharedArray<Ref<Image>> _ImageList;
  SharedArray<Ref<Text>> _TextList;
  SharedArray<Ref<ParticleSystem>> _ParticleSystem;
  SharedArray<Ref<Light>> _Lights;

 protected:
  void copy_to(SynchronizeColor& s) override;
};

void register_add_in_synchronize_color_class();

}  // namespace kestrava
