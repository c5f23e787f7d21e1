/*
 * Registers AddInSynchronizePosition by name; its mapping supplies every field but the shared
 * flag.
 */
#include "beat/add_in_synchronize_position.h"

namespace kestrava {

void register_add_in_synchronize_position_class() {
  define_class<AddInSynchronizePosition>("AddInSynchronizePosition", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
