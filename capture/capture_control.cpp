/*
 * Finds the first enabled capture control among the components, or returns null.
 */
#include "capture/capture_control.h"

namespace kestrava {

CaptureControl* find_capture_control() {
  for (CaptureControl* capture : scenes::find_components<CaptureControl>())
    if (capture->enabled()) return capture;
  return nullptr;
}

}  // namespace kestrava
