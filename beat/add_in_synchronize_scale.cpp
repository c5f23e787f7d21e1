/*
 * Registers AddInSynchronizeScale by name, its fields in the order mapping() lists them.
 */
#include "beat/add_in_synchronize_scale.h"

namespace kestrava {

void register_add_in_synchronize_scale_class() {
  define_class<AddInSynchronizeScale>("AddInSynchronizeScale", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
