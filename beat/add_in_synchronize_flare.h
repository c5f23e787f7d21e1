#pragma once
// AddInSynchronizeFlare: adds a SynchronizeFlare at start (Beats → bias, beatBrightness → max,
// restBrightness → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_flare.h"

namespace kestrava {

class AddInSynchronizeFlare : public AddInConfigurator<SynchronizeFlare> {
 public:
  float Beats = 0;
  float beatBrightness = 10;
  float restBrightness = 0;

 protected:
  void copy_to(SynchronizeFlare& s) override;
};

void register_add_in_synchronize_flare_class();

}  // namespace kestrava
