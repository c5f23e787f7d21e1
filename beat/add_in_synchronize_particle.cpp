/*
 * Registers AddInSynchronizeParticle by name, with the shared flag ahead of its mapped fields.
 */
#include "beat/add_in_synchronize_particle.h"

namespace kestrava {

void register_add_in_synchronize_particle_class() {
  define_class<AddInSynchronizeParticle>("AddInSynchronizeParticle", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
