#pragma once
// FPSCounter: counts frames and shows "FPS: " and the rate as a GUI label, updated `updateRate`
// times a second of scaled time.
#include <cstdint>
#include <string>

#include "platform/rendering.h"
#include "platform/scene.h"

namespace kestrava {

class FPSCounter : public Component {
 public:
  float updateRate = 4;

  void on_start() override;
  void on_update() override;
  void on_gui() override;

  // What the label shows ("FPS: 60").
  std::string text() const;

  std::int32_t frameCount = 0;
  float nextUpdate = 0;
  float fps = 0;
  GuiStyle style;
};

void register_fps_counter_class();

}  // namespace kestrava
