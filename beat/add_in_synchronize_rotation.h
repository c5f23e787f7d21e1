#pragma once
// AddInSynchronizeRotation: adds a SynchronizeRotation at start (Beats → bias, beatSpeed → max,
// restSpeed → min, ClockWise → isInvertRotate). `speed` is stored with the theme and read by
// nothing; the spin speed itself starts at 0, so the object stands still until its first beat.
#include "beat/add_in_configurator.h"
#include "beat/synchronize_rotation.h"

namespace kestrava {

class AddInSynchronizeRotation : public AddInConfigurator<AddInSynchronizeRotation, SynchronizeRotation> {
 public:
  float Beats = 0;
  float beatSpeed = 0;
  float restSpeed = 0;
  bool ClockWise = false;
  float speed = 0;

  static auto mapping() {
    using C = AddInSynchronizeRotation;
    using S = SynchronizeRotation;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("beatSpeed", &C::beatSpeed, &S::max),
        copied("restSpeed", &C::restSpeed, &S::min),
        copied("ClockWise", &C::ClockWise, &S::isInvertRotate),
        kept("speed", &C::speed)
    };
  }
};

void register_add_in_synchronize_rotation_class();

}  // namespace kestrava
