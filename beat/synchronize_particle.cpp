/*
 * Registers SynchronizeParticle under its class name, taking its fields from single_value_fields.
 */
#include "beat/synchronize_particle.h"

namespace kestrava {

void register_synchronize_particle_class() {
  define_class<SynchronizeParticle>("SynchronizeParticle", [](auto& c) { single_value_fields(c); });
}

}  // namespace kestrava
