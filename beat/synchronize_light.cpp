/*
 * Moves a light's intensity to max on a beat and eases it toward min in frames where m_IsBeat is
 * clear. The light is looked up on every call instead of being cached.
 */
#include "beat/synchronize_light.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "platform/lights.h"

namespace kestrava {

void SynchronizeLight::OnBeat() {
  SoundSyncer::OnBeat();
  Light* d = get_component<Light>();
  if (!d) return;  // said by the per-frame step, which then does nothing
  restart_beat_routine("LightIntensity", move_to(max, [d] { return d->intensity; },
                                            beat::write_through(Ref<Light>(d), [](Light& c, float v) { c.intensity = v; })));
}

void SynchronizeLight::OnUpdate() {
  Light* d = driven<Light>("Light");
  if (!d) return;
  SoundSyncer::OnUpdate();
  // While the flag is set the beat routine owns the intensity; easing as well would pull against
  // its rise.
  if (m_IsBeat) return;
  d->intensity = beat::ease_back(d->intensity, min, TotalTimeT, time::delta());
}

void register_synchronize_light_class() {
  define_class<SynchronizeLight>("SynchronizeLight", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeLight::max);
    c.field("min", &SynchronizeLight::min);
  });
}

}  // namespace kestrava
