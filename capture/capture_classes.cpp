#include "capture/capture_classes.h"

#include "capture/dialog_manager.h"

namespace kestrava {

void register_capture_classes() { register_dialog_manager_class(); }

}  // namespace kestrava
