/*
 * Registers AddInSynchronizeFlare with the shared setting flag and its mapping's three fields.
 */
#include "beat/add_in_synchronize_flare.h"

namespace kestrava {

void register_add_in_synchronize_flare_class() {
  define_class<AddInSynchronizeFlare>("AddInSynchronizeFlare", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
