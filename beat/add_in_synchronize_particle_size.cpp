/*
 * Registers AddInSynchronizeParticleSize by name, with the shared flag and its mapping's four
 * fields.
 */
#include "beat/add_in_synchronize_particle_size.h"

namespace kestrava {

void register_add_in_synchronize_particle_size_class() {
  define_class<AddInSynchronizeParticleSize>("AddInSynchronizeParticleSize", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
