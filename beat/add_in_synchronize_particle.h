#pragma once
// AddInSynchronizeParticle: adds a SynchronizeParticle at start (Beats → bias, beatSimulation → max,
// restSimulation → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_particle.h"

namespace kestrava {

class AddInSynchronizeParticle : public AddInConfigurator<SynchronizeParticle> {
 public:
  float Beats = 0;
  float beatSimulation = 0;
  float restSimulation = 0;

 protected:
  void copy_to(SynchronizeParticle& s) override;
};

void register_add_in_synchronize_particle_class();

}  // namespace kestrava
