/*
 * Registers AddInSynchronizeRotation by name, including `speed`, which is kept but not copied.
 */
#include "beat/add_in_synchronize_rotation.h"

namespace kestrava {

void register_add_in_synchronize_rotation_class() {
  define_class<AddInSynchronizeRotation>("AddInSynchronizeRotation", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
