#include "capture/capture_classes.h"

#include "capture/capture.h"
#include "capture/capture_gui.h"

namespace kestrava {

void register_capture_classes() {
  register_capture_class();
  register_capture_gui_class();
}

}  // namespace kestrava
