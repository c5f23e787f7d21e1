#pragma once
// AddInSynchronizeLight: adds a SynchronizeLight at start (Beats → bias, beatIntensity → max,
// restIntensity → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_light.h"

namespace kestrava {

class AddInSynchronizeLight : public AddInConfigurator<SynchronizeLight> {
 public:
  float Beats = 0;
  float beatIntensity = 0;
  float restIntensity = 0;

 protected:
  void copy_to(SynchronizeLight& s) override;
};

void register_add_in_synchronize_light_class();

}  // namespace kestrava
