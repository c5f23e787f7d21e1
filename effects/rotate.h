#pragma once
// Rotate: spins its object about its vertical axis at 100 degrees per second of scaled time; the x
// and z angles stay as they were at start.
#include "common/vector_math.h"
#include "platform/scene.h"

namespace kestrava {

class Rotate : public Component {
 public:
  void on_start() override;
  void on_update() override;

  Vec3 angle{};  // current world Euler angles, degrees
};

void register_rotate_class();

}  // namespace kestrava
