/*
 * Makes the add-in known by name, with its fields bound through configurator_fields.
 */
#include "beat/add_in_synchronize_vibration.h"

namespace kestrava {

void register_add_in_synchronize_vibration_class() {
  define_class<AddInSynchronizeVibration>("AddInSynchronizeVibration", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
