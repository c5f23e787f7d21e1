/*
 * Scales the object toward max on a beat and eases it toward min while m_IsBeat is clear. The beat
 * routine always computes a full vector, and show decides which components of it reach the
 * transform.
 */
#include "beat/synchronize_scale.h"

#include "beat/beat_fields.h"

namespace kestrava {

void SynchronizeScale::show(Vec3 v) {
  // Compared by member at every step, with `min` as it is then.
  switch (axiss) {
    case Axis::XYZ:
      transform().set_local_scale(v);
      break;
    case Axis::x:
      // The unselected axes are written from min, not left alone. With min at 1 on every axis and
      // v.x at 1.01, the scale becomes 1.01, 1, 1, and any other scaling of y and z is
      // overwritten.
      transform().set_local_scale({v.x, min.y, min.z});
      break;
    case Axis::y:
      transform().set_local_scale({min.x, v.y, min.z});
      break;
    case Axis::z:
      transform().set_local_scale({min.x, min.y, v.z});
      break;
    default:
      break;
  }
}

void SynchronizeScale::OnBeat() {
  SoundSyncer::OnBeat();
  restart_beat_routine("MoveToScale",
                       move_to(max, [this] { return transform().local_scale(); }, [this](Vec3 v) { show(v); }));
}

void SynchronizeScale::OnUpdate() {
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  // All three components, whatever `axiss` is.
  transform().set_local_scale(beat::ease_back(transform().local_scale(), min, TotalTimeT, time::delta()));
}

void register_synchronize_scale_class() {
  define_class<SynchronizeScale>("SynchronizeScale", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeScale::max);
    c.field("min", &SynchronizeScale::min);
    c.field("axiss", &SynchronizeScale::axiss);
  });
}

}  // namespace kestrava
