/*
 * Registers AddInSynchronizeColor with the shared setting flag and its mapping's eight fields.
 */
#include "beat/add_in_synchronize_color.h"

namespace kestrava {

void register_add_in_synchronize_color_class() {
  define_class<AddInSynchronizeColor>("AddInSynchronizeColor", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
