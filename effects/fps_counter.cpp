/*
 * Counts updates between read-outs and turns the count into a rate for the label.
 */
#include "effects/fps_counter.h"

#include "common/frame_time.h"
#include "common/number_text.h"
#include "platform/component_registry.h"

namespace kestrava {

void FPSCounter::on_start() {
  style = GuiStyle{};
  style.fontSize = 48;
  style.textColor = {1, 1, 1, 1};
  // The first read-out comes as soon as time has moved past the start.
  nextUpdate = static_cast<float>(time::now());
}

void FPSCounter::on_update() {
  frameCount += 1;
  if (static_cast<float>(time::now()) > nextUpdate) {
    // Whole steps: after a stall the read-out catches up one step a frame.
    nextUpdate += 1.0f / updateRate;
    // The count covers one step of 1/updateRate seconds: 15 frames at updateRate 4 give 60.
    fps = static_cast<float>(frameCount) * updateRate;
    frameCount = 0;
  }
}

std::string FPSCounter::text() const { return "FPS: " + float_text(fps); }

void FPSCounter::on_gui() { gui::label({10, 110, 300, 100}, text(), style); }

void register_fps_counter_class() {
  define_class<FPSCounter>("FPSCounter", [](auto& c) { c.field("updateRate", &FPSCounter::updateRate); });
}

}  // namespace kestrava
