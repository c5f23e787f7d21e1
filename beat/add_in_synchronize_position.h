#pragma once
// AddInSynchronizePosition: adds a SynchronizePosition at start (Beats → bias, beatPos → max,
// restPos → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_position.h"

namespace kestrava {

class AddInSynchronizePosition : public AddInConfigurator<AddInSynchronizePosition, SynchronizePosition> {
 public:
  float Beats = 0;
  float beatPos = 0;
  float restPos = 0;

  static auto mapping() {
    using C = AddInSynchronizePosition;
    using S = SynchronizePosition;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("beatPos", &C::beatPos, &S::max),
        copied("restPos", &C::restPos, &S::min)
    };
  }
};

void register_add_in_synchronize_position_class();

}  // namespace kestrava
