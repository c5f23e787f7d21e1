/*
 * Transfers the bias and the beat and rest simulation values to the particle synchronizer at
 * start, after the base has set the user setting flag, and registers the fields.
 */
#include "beat/add_in_synchronize_particle.h"

namespace kestrava {

void AddInSynchronizeParticle::copy_to(SynchronizeParticle& s) {
  s.bias = Beats;
  s.max = beatSimulation;
  s.min = restSimulation;
}

void register_add_in_synchronize_particle_class() {
  define_class<AddInSynchronizeParticle>("AddInSynchronizeParticle", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeParticle::Beats);
    c.field("beatSimulation", &AddInSynchronizeParticle::beatSimulation);
    c.field("restSimulation", &AddInSynchronizeParticle::restSimulation);
  });
}

}  // namespace kestrava
