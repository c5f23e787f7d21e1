/*
 * Gives the light synchronizer its bias and intensity limits at start and registers the fields;
 * all three default to 0, so unset ones overwrite its defaults with 0.
 */
#include "beat/add_in_synchronize_light.h"

namespace kestrava {

void AddInSynchronizeLight::copy_to(SynchronizeLight& s) {
  s.bias = Beats;
  s.max = beatIntensity;
  s.min = restIntensity;
}

void register_add_in_synchronize_light_class() {
  define_class<AddInSynchronizeLight>("AddInSynchronizeLight", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeLight::Beats);
    c.field("beatIntensity", &AddInSynchronizeLight::beatIntensity);
    c.field("restIntensity", &AddInSynchronizeLight::restIntensity);
  });
}

}  // namespace kestrava
