/*
 * Registers AddInSynchronizeParticleNoice by name, with the shared flag and the five fields its
 * mapping lists.
 */
#include "beat/add_in_synchronize_particle_noice.h"

namespace kestrava {

void register_add_in_synchronize_particle_noice_class() {
  define_class<AddInSynchronizeParticleNoice>("AddInSynchronizeParticleNoice", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
