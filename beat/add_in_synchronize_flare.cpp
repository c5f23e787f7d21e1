/*
 * Hands the flare configurator's beat and rest brightness to the new synchronizer as its upper and
 * lower values, and registers the fields; left untouched, they give 10 and 0.
 */
#include "beat/add_in_synchronize_flare.h"

namespace kestrava {

void AddInSynchronizeFlare::copy_to(SynchronizeFlare& s) {
  s.bias = Beats;
  s.max = beatBrightness;
  s.min = restBrightness;
}

void register_add_in_synchronize_flare_class() {
  define_class<AddInSynchronizeFlare>("AddInSynchronizeFlare", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeFlare::Beats);
    c.field("beatBrightness", &AddInSynchronizeFlare::beatBrightness);
    c.field("restBrightness", &AddInSynchronizeFlare::restBrightness);
  });
}

}  // namespace kestrava
