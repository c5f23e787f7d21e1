#pragma once
// AddInSynchronizeLight: adds a SynchronizeLight at start (Beats → bias, beatIntensity → max,
// restIntensity → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_light.h"

namespace kestrava {

class AddInSynchronizeLight : public AddInConfigurator<AddInSynchronizeLight, SynchronizeLight> {
 public:
  float Beats = 0;
  float beatIntensity = 0;
  float restIntensity = 0;

  static auto mapping() {
    using C = AddInSynchronizeLight;
    using S = SynchronizeLight;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("beatIntensity", &C::beatIntensity, &S::max),
        copied("restIntensity", &C::restIntensity, &S::min)
    };
  }
};

void register_add_in_synchronize_light_class();

}  // namespace kestrava
