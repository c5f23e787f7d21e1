/*
 * The beat routine and the easing in `OnUpdate` only change `scaleQty`; the object itself is moved
 * every frame, beat or not, by a fresh random offset scaled by it.
 */
#include "beat/synchronize_vibration.h"

#include "beat/beat_fields.h"
#include "common/random.h"

namespace kestrava {

void SynchronizeVibration::OnStart() { currPos = transform().local_position(); }

void SynchronizeVibration::OnBeat() {
  SoundSyncer::OnBeat();
  restart_beat_routine("ObjectVibration",
                       move_to(max, [this] { return scaleQty; }, [this](float v) { scaleQty = v; }));
}

void SynchronizeVibration::OnUpdate() {
  const Vec3 r = random::inside_unit_sphere();
  const float z = transform().local_position().z;
  // The offset is added to the start position, not the present one, so shakes never add up: with
  // `scaleQty` 10 and `r.x` 0.5, x is `currPos.x` + 5. The present z is written back unchanged.
  transform().set_local_position({currPos.x + r.x * scaleQty, currPos.y + r.y * scaleQty, z});
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  scaleQty = beat::ease_back(scaleQty, min, TotalTimeT, time::delta());
}

void register_synchronize_vibration_class() {
  define_class<SynchronizeVibration>("SynchronizeVibration", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeVibration::max);
    c.field("min", &SynchronizeVibration::min);
  });
}

}  // namespace kestrava
