#pragma once
// Ripple: one ripple image that grows towards MaxSize and fades towards EndColor at Speed per
// second, then removes its object. The UI ripple emitter makes these.
#include "common/vector_math.h"
#include "platform/scene.h"

namespace kestrava {

class Ripple : public Component {
 public:
  float Speed = 0;
  float MaxSize = 0;
  Color StartColor{1, 1, 1, 1};  // its alpha is replaced by 1
  Color EndColor{1, 1, 1, 1};    // its alpha is replaced by 0

  void on_start() override;
  void on_update() override;
};

void register_ripple_class();

}  // namespace kestrava
