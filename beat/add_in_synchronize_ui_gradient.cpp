/*
 * Registers AddInSynchronizeUIGradient by name, with the shared flag and its mapping's thirteen
 * fields.
 */
#include "beat/add_in_synchronize_ui_gradient.h"

namespace kestrava {

void register_add_in_synchronize_ui_gradient_class() {
  define_class<AddInSynchronizeUIGradient>("AddInSynchronizeUIGradient", [](auto& c) { configurator_fields(c); });
}

}  // namespace kestrava
