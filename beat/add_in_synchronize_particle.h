/*
 * Describes in one list of rows both which fields are registered and which synchronizer values the
 * start step overwrites.
 */
#pragma once
// AddInSynchronizeParticle: adds a SynchronizeParticle at start (Beats → bias, beatSimulation → max,
// restSimulation → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_particle.h"

namespace kestrava {

class AddInSynchronizeParticle : public AddInConfigurator<AddInSynchronizeParticle, SynchronizeParticle> {
 public:
  float Beats = 0;
  // Left at 0, both values still reach the synchronizer, so its max and min become 0 whatever its
  // constructor set.
  float beatSimulation = 0;
  float restSimulation = 0;

  static auto mapping() {
    using C = AddInSynchronizeParticle;
    using S = SynchronizeParticle;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("beatSimulation", &C::beatSimulation, &S::max),
        copied("restSimulation", &C::restSimulation, &S::min)
    };
  }
};

void register_add_in_synchronize_particle_class();

}  // namespace kestrava
