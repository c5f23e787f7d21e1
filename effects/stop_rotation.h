#pragma once
// StopRotation: pins its object to the world rotation it had when created and to the world position
// `CurPos`, after every frame's per-frame steps, whatever its parents do.
#include "common/vector_math.h"
#include "platform/scene.h"

namespace kestrava {

class StopRotation : public Component {
 public:
  Vec3 CurPos{};

  void on_create() override;
  void on_late_update() override;

  Quat rotation{};  // world rotation captured at creation
};

void register_stop_rotation_class();

}  // namespace kestrava
