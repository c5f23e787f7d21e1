#include "beat/synchronize_position.h"

#include "beat/beat_fields.h"

namespace kestrava {

float SynchronizePosition::local_y() const { return transform().local_position().y; }

void SynchronizePosition::set_local_y(float y) {
  // x and z are read at the moment of writing, so an animator's motion of them is kept.
  Vec3 p = transform().local_position();
  p.y = y;
  transform().set_local_position(p);
}

void SynchronizePosition::OnBeat() {
  SoundSyncer::OnBeat();
  restart_beat_routine("MoveToPosition",
                       move_to(max, [this] { return local_y(); }, [this](float y) { set_local_y(y); }));
}

void SynchronizePosition::OnUpdate() {
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  set_local_y(beat::ease_back(local_y(), min, TotalTimeT, time::delta()));
}

void register_synchronize_position_class() {
  define_class<SynchronizePosition>("SynchronizePosition", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizePosition::max);
    c.field("min", &SynchronizePosition::min);
  });
}

}  // namespace kestrava
