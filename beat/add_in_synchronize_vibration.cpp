/*
 * Gives a vibration synchronizer its two end values and registers the configurator's fields.
 */
#include "beat/add_in_synchronize_vibration.h"

namespace kestrava {

void AddInSynchronizeVibration::copy_to(SynchronizeVibration& s) {
  s.max = beatVibration;
  s.min = restVibration;
}

void register_add_in_synchronize_vibration_class() {
  define_class<AddInSynchronizeVibration>("AddInSynchronizeVibration", [](auto& c) {
    configurator_fields(c);
    // The key is the singular Beat, unlike Beats in the sibling configurators, so data written
    // with Beats does not fill this field.
    c.field("Beat", &AddInSynchronizeVibration::Beat);
    c.field("beatVibration", &AddInSynchronizeVibration::beatVibration);
    c.field("restVibration", &AddInSynchronizeVibration::restVibration);
  });
}

}  // namespace kestrava
