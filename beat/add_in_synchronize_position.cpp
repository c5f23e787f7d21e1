/*
 * Transfers a threshold and two position values to a synchronizer and registers them as data
 * fields.
 */
#include "beat/add_in_synchronize_position.h"

namespace kestrava {

void AddInSynchronizePosition::copy_to(SynchronizePosition& s) {
  // Replaces SoundSyncer's default of 10; at 0, a level rising from 0 to 0.2 counts as a crossing.
  s.bias = Beats;
  s.max = beatPos;
  s.min = restPos;
}

void register_add_in_synchronize_position_class() {
  define_class<AddInSynchronizePosition>("AddInSynchronizePosition", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizePosition::Beats);
    c.field("beatPos", &AddInSynchronizePosition::beatPos);
    c.field("restPos", &AddInSynchronizePosition::restPos);
  });
}

}  // namespace kestrava
