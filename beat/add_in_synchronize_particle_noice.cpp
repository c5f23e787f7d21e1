/*
 * Copies a configurator's settings into the synchronizer it is handed and exposes them to data by
 * name, so a setting takes effect from data only when both functions mention it.
 */
#include "beat/add_in_synchronize_particle_noice.h"

namespace kestrava {

void AddInSynchronizeParticleNoice::copy_to(SynchronizeParticleNoice& s) {
  s.bias = Beats;
  s.max = beatNoice;
  s.min = restNoice;
  // The two vectors travel separately from the scalars beatNoice and restNoice; neither pair is
  // derived from the other.
  s._beatNoice = _beatNoice;
  s._restNoice = _restNoice;
}

void register_add_in_synchronize_particle_noice_class() {
  define_class<AddInSynchronizeParticleNoice>("AddInSynchronizeParticleNoice", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeParticleNoice::Beats);
    c.field("beatNoice", &AddInSynchronizeParticleNoice::beatNoice);
    c.field("restNoice", &AddInSynchronizeParticleNoice::restNoice);
    c.field("_beatNoice", &AddInSynchronizeParticleNoice::_beatNoice);
    c.field("_restNoice", &AddInSynchronizeParticleNoice::_restNoice);
  });
}

}  // namespace kestrava
