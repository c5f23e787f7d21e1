/*
 * Registers the fill synchronizer; single_value_fields binds the base's fields before max and min.
 */
#include "beat/synchronize_image_fill.h"

namespace kestrava {

void register_synchronize_image_fill_class() {
  define_class<SynchronizeImageFill>("SynchronizeImageFill", [](auto& c) { single_value_fields(c); });
}

}  // namespace kestrava
