#pragma once
// SynchronizeUIGradient: pulses the UI gradient effect on its object on each beat: its offset, its
// two-axis offset and its rotation, each when enabled. The rotation either spins at a speed that
// beats raise (`BySpeed`, wrapping past 180 degrees) or turns to an angle (`Inherent`).
#include "beat/sound_syncer.h"
#include "common/axis.h"
#include "platform/ui.h"

namespace kestrava {

class SynchronizeUIGradient : public SoundSyncer {
 public:
  bool IsSynchronizeOffset = false;
  bool IsSynchronizeVerticleHorizontalOffset = false;
  bool IsSynchronizeRotation = false;
  bool IsSynchronizeTwoColor = false;   // stored with the theme, read by nothing
  bool IsSynchronizeFourColor = false;  // stored with the theme, read by nothing
  float maxGradiant = 0;                // beat value of the offset
  float minGradiant = 0;                // rest value of the offset
  Vec2 maxVhOffset{0, 0};               // beat value of the two-axis offset
  Vec2 minVgOffset{0, 0};               // rest value of the two-axis offset
  RotationType rotatinType = RotationType::BySpeed;
  float gradiantRotateMax = 0;          // beat value of the spin speed or of the angle
  float gradiantRotateMin = 0;          // rest value of the spin speed or of the angle
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override;
  void OnUpdate() override;

  // For tools and tests: the spin speed in degrees per second.
  float spin_speed() const { return current; }

 private:
  Routine UIGradientOffset(float target);
  Routine UIGradientVerticleAndHorizontalOffset(Vec2 target);
  Routine UIGradientRotation(float target);

  float current = 0;       // spin speed, degrees per second (BySpeed)
  float rotaionVal = -180; // where the rotation jumps when it passes 180
};

void register_synchronize_ui_gradient_class();

}  // namespace kestrava
