#include "capture/rendering_dialogs.h"

namespace kestrava {

// Walks the loaded components and skips disabled ones; callers must handle null.
RenderingDialogs* find_rendering_dialogs() {
  for (RenderingDialogs* d : scenes::find_components<RenderingDialogs>())
    if (d->enabled()) return d;
  return nullptr;
}

}  // namespace kestrava
