/*
 * Passes size settings from a configurator to its synchronizer, and registers the same members
 * under the names that data uses.
 */
#include "beat/add_in_synchronize_particle_size.h"

namespace kestrava {

void AddInSynchronizeParticleSize::copy_to(SynchronizeParticleSize& s) {
  s.bias = Beats;
  // Overwrites the target's own default: an entry that leaves _SelectAxis out sets axis to XYZ.
  s.axis = _SelectAxis;
  s.max = beatSize;
  s.min = minValue;
}

void register_add_in_synchronize_particle_size_class() {
  define_class<AddInSynchronizeParticleSize>("AddInSynchronizeParticleSize", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeParticleSize::Beats);
    c.field("_SelectAxis", &AddInSynchronizeParticleSize::_SelectAxis);
    c.field("beatSize", &AddInSynchronizeParticleSize::beatSize);
    c.field("minValue", &AddInSynchronizeParticleSize::minValue);
  });
}

}  // namespace kestrava
