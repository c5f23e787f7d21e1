#pragma once
// AddInSynchronizePosition: adds a SynchronizePosition at start (Beats → bias, beatPos → max,
// restPos → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_position.h"

namespace kestrava {

class AddInSynchronizePosition : public AddInConfigurator<SynchronizePosition> {
 public:
  float Beats = 0;
  float beatPos = 0;
  float restPos = 0;

 protected:
  void copy_to(SynchronizePosition& s) override;
};

void register_add_in_synchronize_position_class();

}  // namespace kestrava
