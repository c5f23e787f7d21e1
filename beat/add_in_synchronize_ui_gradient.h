/*
 * Collects thirteen gradient settings under the names themes store and writes them into a
 * synchronizer that the base class adds at start. mapping() is the single link between the two:
 * registration takes the names and this class's members from it, the start step the members on
 * both sides. The copy happens once, so later edits here do not reach the synchronizer.
 */
#pragma once
// AddInSynchronizeUIGradient: adds a SynchronizeUIGradient at start (Beats → bias, the five
// IsSynchronize… switches by their names, beatOffset → maxGradiant, restOffset → minGradiant,
// VAndHBeatOffset → maxVhOffset, VAndHRestOffset → minVgOffset, Type → rotatinType,
// beatRotation → gradiantRotateMax, restRotation → gradiantRotateMin).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_ui_gradient.h"

namespace kestrava {

class AddInSynchronizeUIGradient : public AddInConfigurator<AddInSynchronizeUIGradient, SynchronizeUIGradient> {
 public:
  float Beats = 0;
  // The five switches start false and are copied as they stand, so an untouched configurator turns
  // off any that the synchronizer's constructor turned on.
  bool IsSynchronizeOffset = false;
  bool IsSynchronizeVerticleHorizontalOffset = false;
  bool IsSynchronizeRotation = false;
  bool IsSynchronizeTwoColor = false;
  bool IsSynchronizeFourColor = false;
  float beatOffset = 0;
  float restOffset = 0;
  Vec2 VAndHBeatOffset{0, 0};
  Vec2 VAndHRestOffset{0, 0};
  RotationType Type = RotationType::BySpeed;
  float beatRotation = 0;
  float restRotation = 0;

  static auto mapping() {
    using C = AddInSynchronizeUIGradient;
    using S = SynchronizeUIGradient;
    // The strings keep the spelling themes store, Verticle included, while the targets follow the
    // synchronizer's own spelling, such as maxVhOffset beside minVgOffset.
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("IsSynchronizeOffset", &C::IsSynchronizeOffset, &S::IsSynchronizeOffset),
        copied("IsSynchronizeVerticleHorizontalOffset", &C::IsSynchronizeVerticleHorizontalOffset, &S::IsSynchronizeVerticleHorizontalOffset),
        copied("IsSynchronizeRotation", &C::IsSynchronizeRotation, &S::IsSynchronizeRotation),
        copied("IsSynchronizeTwoColor", &C::IsSynchronizeTwoColor, &S::IsSynchronizeTwoColor),
        copied("IsSynchronizeFourColor", &C::IsSynchronizeFourColor, &S::IsSynchronizeFourColor),
        copied("beatOffset", &C::beatOffset, &S::maxGradiant),
        copied("restOffset", &C::restOffset, &S::minGradiant),
        copied("VAndHBeatOffset", &C::VAndHBeatOffset, &S::maxVhOffset),
        copied("VAndHRestOffset", &C::VAndHRestOffset, &S::minVgOffset),
        copied("Type", &C::Type, &S::rotatinType),
        copied("beatRotation", &C::beatRotation, &S::gradiantRotateMax),
        copied("restRotation", &C::restRotation, &S::gradiantRotateMin)
    };
  }
};

void register_add_in_synchronize_ui_gradient_class();

}  // namespace kestrava
