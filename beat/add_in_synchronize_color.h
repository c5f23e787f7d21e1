#pragma once
// AddInSynchronizeColor: adds a SynchronizeColor at start (Beats → bias, UseWithoutSelf →
// shouldChangeParticleMatColor, beatColors → colors, restColor → defaultColor, and the four lists by
// their names). The arrays are shared with the synchronizer, not copied.
#include "beat/add_in_configurator.h"
#include "beat/synchronize_color.h"

namespace kestrava {

class AddInSynchronizeColor : public AddInConfigurator<AddInSynchronizeColor, SynchronizeColor> {
 public:
  float Beats = 0;
  bool UseWithoutSelf = false;
  SharedArray<Color> beatColors;
  Color restColor{0, 0, 0, 0};
  SharedArray<Ref<Image>> _ImageList;
  SharedArray<Ref<Text>> _TextList;
  SharedArray<Ref<ParticleSystem>> _ParticleSystem;
  SharedArray<Ref<Light>> _Lights;

  static auto mapping() {
    using C = AddInSynchronizeColor;
    using S = SynchronizeColor;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("UseWithoutSelf", &C::UseWithoutSelf, &S::shouldChangeParticleMatColor),
        copied("beatColors", &C::beatColors, &S::colors),
        copied("restColor", &C::restColor, &S::defaultColor),
        copied("_ImageList", &C::_ImageList, &S::_ImageList),
        copied("_TextList", &C::_TextList, &S::_TextList),
        copied("_ParticleSystem", &C::_ParticleSystem, &S::_ParticleSystem),
        copied("_Lights", &C::_Lights, &S::_Lights)
    };
  }
};

void register_add_in_synchronize_color_class();

}  // namespace kestrava
