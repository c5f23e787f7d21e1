#pragma once
// RippleTimer: makes the UI ripple emitter on its object send a ripple every `Rate` seconds at
// `Offset`, cycling the emitter's colours through `Colors` (the first ripple keeps the emitter's own).
#include <cstdint>
#include <vector>

#include "common/vector_math.h"
#include "platform/scene.h"

namespace kestrava {

class RippleTimer : public Component {
 public:
  Vec2 Offset{};
  float Rate = 0;
  std::vector<Color> Colors;

  void on_update() override;

  float T = 0;                 // time of the last ripple
  std::int32_t ColorIndex = 0; // next colour
};

void register_ripple_timer_class();

}  // namespace kestrava
