/*
 * Registers the light synchronizer through the same single-value field list.
 */
#include "beat/synchronize_light.h"

namespace kestrava {

void register_synchronize_light_class() {
  define_class<SynchronizeLight>("SynchronizeLight", [](auto& c) { single_value_fields(c); });
}

}  // namespace kestrava
