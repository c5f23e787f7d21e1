/*
 * Draws one button whose colour and label follow the running flag of the referenced capture, and
 * whose press toggles the recording. The reference is resolved anew on each GUI pass; while it is
 * empty the button stays green and ignores presses.
 */
#include "capture/capture_gui.h"

#include "platform/component_registry.h"

namespace kestrava {

void CaptureGUI::on_start() {
  style.fontSize = 48;
  style.alignment = GuiAnchor::MiddleCenter;
}

std::string CaptureGUI::label() const {
  Capture* c = capture.get();
  return c && c->isRunning ? "[Stop Recording]" : "[Start Recording]";
}

void CaptureGUI::on_gui() {
  Capture* c = capture.get();
  const bool running = c && c->isRunning;
  style.textColor = running ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1};
  if (gui::button({10, 200, 350, 100}, label(), style) && c) {
    if (c->isRunning)
      c->StopCapturing();
    else
      c->StartCapturing();
  }
}

void register_capture_gui_class() {
  define_class<CaptureGUI>("CaptureGUI", [](auto& c) { c.field("capture", &CaptureGUI::capture); });
}

}  // namespace kestrava
