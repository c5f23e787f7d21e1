#pragma once
// AddInSynchronizeVibration: adds a SynchronizeVibration at start (beatVibration → max,
// restVibration → min). Its threshold is named `Beat` and is not handed over: the synchronizer
// keeps `bias` 10, which the stored themes were made with.
#include "beat/add_in_configurator.h"
#include "beat/synchronize_vibration.h"

namespace kestrava {

class AddInSynchronizeVibration : public AddInConfigurator<SynchronizeVibration> {
 public:
  float Beat = 0;
  float beatVibration = 10;
  float restVibration = 0;

 protected:
  void copy_to(SynchronizeVibration& s) override;
};

void register_add_in_synchronize_vibration_class();

}  // namespace kestrava
