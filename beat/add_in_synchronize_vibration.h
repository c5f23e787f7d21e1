#pragma once
// AddInSynchronizeVibration: adds a SynchronizeVibration at start (beatVibration → max,
// restVibration → min). Its threshold is named `Beat` and is not handed over: the synchronizer
// keeps `bias` 10, which the stored themes were made with.
#include "beat/add_in_configurator.h"
#include "beat/synchronize_vibration.h"

namespace kestrava {

class AddInSynchronizeVibration : public AddInConfigurator<AddInSynchronizeVibration, SynchronizeVibration> {
 public:
  float Beat = 0;
  float beatVibration = 10;
  float restVibration = 0;

  static auto mapping() {
    using C = AddInSynchronizeVibration;
    using S = SynchronizeVibration;
    return std::tuple{
        kept("Beat", &C::Beat),
        copied("beatVibration", &C::beatVibration, &S::max),
        copied("restVibration", &C::restVibration, &S::min)
    };
  }
};

void register_add_in_synchronize_vibration_class();

}  // namespace kestrava
