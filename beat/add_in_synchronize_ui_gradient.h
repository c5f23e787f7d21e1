#pragma once
// AddInSynchronizeUIGradient: adds a SynchronizeUIGradient at start (Beats → bias, the five
// IsSynchronize… switches by their names, beatOffset → maxGradiant, restOffset → minGradiant,
// VAndHBeatOffset → maxVhOffset, VAndHRestOffset → minVgOffset, Type → rotatinType,
// beatRotation → gradiantRotateMax, restRotation → gradiantRotateMin).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_ui_gradient.h"

namespace kestrava {

class AddInSynchronizeUIGradient : public AddInConfigurator<SynchronizeUIGradient> {
 public:
  float Beats = 0;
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

 protected:
  void copy_to(SynchronizeUIGradient& s) override;
};

void register_add_in_synchronize_ui_gradient_class();

}  // namespace kestrava
