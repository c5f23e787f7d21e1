/*
 * Registers AddInSynchronizeLight by name, taking its fields from the class's mapping.
 */
#include "beat/add_in_synchronize_light.h"

namespace kestrava {

void register_add_in_synchronize_light_class() {
  define_class<AddInSynchronizeLight>("AddInSynchronizeLight", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
