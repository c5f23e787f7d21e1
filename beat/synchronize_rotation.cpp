/*
 * Turns the object every frame at a speed that beats raise to max and quiet frames ease toward
 * min. The speed lives in defaultPos, which the beat routine and the update both write.
 */
#include "beat/synchronize_rotation.h"

#include "beat/beat_fields.h"

namespace kestrava {

void SynchronizeRotation::OnBeat() {
  SoundSyncer::OnBeat();
  restart_beat_routine("RotationSpeed",
                       move_to(max, [this] { return defaultPos; }, [this](float v) { defaultPos = v; }));
}

void SynchronizeRotation::OnUpdate() {
  // Scaling by frame time keeps the spin independent of frame rate: 90 degrees per second over
  // 0.02 s turns 1.8 degrees.
  float angle = time::delta() * defaultPos;
  if (isInvertRotate) angle = -angle;
  transform().rotate({0, 0, 1}, angle);
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  defaultPos = beat::ease_back(defaultPos, min, TotalTimeT, time::delta());
}

void register_synchronize_rotation_class() {
  define_class<SynchronizeRotation>("SynchronizeRotation", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeRotation::max);
    c.field("min", &SynchronizeRotation::min);
    c.field("defaultPos", &SynchronizeRotation::defaultPos);
    c.field("isInvertRotate", &SynchronizeRotation::isInvertRotate);
  });
}

}  // namespace kestrava
