/*
 * Moves a lens flare's brightness to max through a beat routine and eases it toward min in frames
 * where m_IsBeat is clear. Both methods look the component up afresh, so no pointer to it is
 * stored in the class.
 */
#include "beat/synchronize_flare.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "platform/lights.h"

namespace kestrava {

void SynchronizeFlare::OnBeat() {
  SoundSyncer::OnBeat();
  LensFlare* d = get_component<LensFlare>();
  if (!d) return;  // said by the per-frame step, which then does nothing
  restart_beat_routine("FlareBrightness", move_to(max, [d] { return d->brightness; },
                                            beat::write_through(Ref<LensFlare>(d), [](LensFlare& c, float v) { c.brightness = v; })));
}

void SynchronizeFlare::OnUpdate() {
  LensFlare* d = driven<LensFlare>("LensFlare");
  // Leaving here also skips the base update, so none of its per-frame work runs without a flare.
  if (!d) return;
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  d->brightness = beat::ease_back(d->brightness, min, TotalTimeT, time::delta());
}

void register_synchronize_flare_class() {
  define_class<SynchronizeFlare>("SynchronizeFlare", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeFlare::max);
    c.field("min", &SynchronizeFlare::min);
  });
}

}  // namespace kestrava
