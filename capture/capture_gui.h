#pragma once
// CaptureGUI: a development control, an on-screen button that starts and stops the recording.
#include "capture/capture.h"
#include "platform/ref.h"
#include "platform/rendering.h"
#include "platform/scene.h"

namespace kestrava {

class CaptureGUI : public Component {
 public:
  Ref<Capture> capture;
  GuiStyle style;

  void on_start() override;
  void on_gui() override;

  // The button's label for the current state of `capture`.
  std::string label() const;
};

// Registers the component class of this file; capture/capture_classes.cpp runs it.
void register_capture_gui_class();

}  // namespace kestrava
