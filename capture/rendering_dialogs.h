#pragma once
// The rendering scene's dialogs as the capture controller reaches them: the dialog manager derives
// from this, so the capture controller needs nothing else of it.
#include "platform/scene.h"

namespace kestrava {

class RenderingDialogs : public Component {
 public:
  // Hides the rendering dialog; its loading panel ends hidden.
  virtual void hide_rendering_dialog() = 0;
  // Hides the loading panel alone.
  virtual void hide_loading_panel() = 0;
  // The rate decision: the rate-us dialog when it is offered, else the share step.
  virtual void ManageRateDialog() = 0;
};

// The first enabled dialog manager in the loaded scenes, or none.
RenderingDialogs* find_rendering_dialogs();

}  // namespace kestrava
