/*
 * Registers three component classes by calling each one's own register function, one after
 * another.
 */
#include "capture/capture_classes.h"

#include "capture/capture.h"
#include "capture/capture_gui.h"
#include "capture/dialog_manager.h"

namespace kestrava {

void register_capture_classes() {
  register_capture_class();
  register_capture_gui_class();
  register_dialog_manager_class();
}

}  // namespace kestrava
