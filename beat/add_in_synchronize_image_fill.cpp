/*
 * Registers AddInSynchronizeImageFill by name; mapping() supplies the fields after the shared
 * flag.
 */
#include "beat/add_in_synchronize_image_fill.h"

namespace kestrava {

void register_add_in_synchronize_image_fill_class() {
  define_class<AddInSynchronizeImageFill>("AddInSynchronizeImageFill", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
