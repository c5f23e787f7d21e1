/*
 * Accumulates the turn in a stored angle and writes it back each update, overwriting rotations set
 * elsewhere after start.
 */
#include "effects/rotate.h"

#include "common/frame_time.h"
#include "platform/component_registry.h"

namespace kestrava {

void Rotate::on_start() { angle = transform().euler_angles(); }

void Rotate::on_update() {
  angle.y += time::delta() * 100.0f;
  transform().set_euler_angles(angle);
}

void register_rotate_class() { define_class<Rotate>("Rotate", [](auto&) {}); }

}  // namespace kestrava
