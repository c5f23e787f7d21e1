#pragma once
// AddInSynchronizeFlare: adds a SynchronizeFlare at start (Beats → bias, beatBrightness → max,
// restBrightness → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_flare.h"

namespace kestrava {

class AddInSynchronizeFlare : public AddInConfigurator<AddInSynchronizeFlare, SynchronizeFlare> {
 public:
  float Beats = 0;
  float beatBrightness = 10;
  float restBrightness = 0;

  static auto mapping() {
    using C = AddInSynchronizeFlare;
    using S = SynchronizeFlare;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("beatBrightness", &C::beatBrightness, &S::max),
        copied("restBrightness", &C::restBrightness, &S::min)
    };
  }
};

void register_add_in_synchronize_flare_class();

}  // namespace kestrava
