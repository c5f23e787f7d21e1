/*
 * Captures the world rotation at creation, then rewrites rotation and position in the late update,
 * overriding moves made earlier in the frame.
 */
#include "effects/stop_rotation.h"

#include "platform/component_registry.h"

namespace kestrava {

void StopRotation::on_create() { rotation = transform().rotation(); }

void StopRotation::on_late_update() {
  transform().set_rotation(rotation);
  transform().set_position(CurPos);
}

void register_stop_rotation_class() {
  define_class<StopRotation>("StopRotation", [](auto& c) { c.field("CurPos", &StopRotation::CurPos); });
}

}  // namespace kestrava
