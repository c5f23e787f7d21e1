/*
 * Makes AddInSynchronizeGivenGrayscale known by name, its field list read from its own mapping().
 */
#include "beat/add_in_synchronize_given_grayscale.h"

namespace kestrava {

void register_add_in_synchronize_given_grayscale_class() {
  define_class<AddInSynchronizeGivenGrayscale>("AddInSynchronizeGivenGrayscale", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
