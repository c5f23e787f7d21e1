/*
 * Registers the flare synchronizer with the common fields, max and min.
 */
#include "beat/synchronize_flare.h"

namespace kestrava {

void register_synchronize_flare_class() {
  define_class<SynchronizeFlare>("SynchronizeFlare", [](auto& c) { single_value_fields(c); });
}

}  // namespace kestrava
