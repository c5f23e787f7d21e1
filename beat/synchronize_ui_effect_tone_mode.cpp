/*
 * The effect factor is driven from two sides: a beat starts a routine that carries it to `max`,
 * and the per-frame step eases it back to `min` once `m_IsBeat` is clear. Both look the tone
 * effect up afresh on each call and do nothing if the object has none.
 */
#include "beat/synchronize_ui_effect_tone_mode.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "platform/ui.h"

namespace kestrava {

void SynchronizeUiEffectToneMode::OnBeat() {
  SoundSyncer::OnBeat();
  UIToneEffect* e = get_component<UIToneEffect>();
  if (!e) return;  // said by the per-frame step, which then does nothing
  restart_beat_routine("UIEffectToneLevel",
                       move_to(max, [e] { return e->effectFactor; },
                               beat::write_through(Ref<UIToneEffect>(e), [](UIToneEffect& t, float v) { t.effectFactor = v; })));
}

void SynchronizeUiEffectToneMode::OnUpdate() {
  UIToneEffect* e = driven<UIToneEffect>("UIToneEffect");
  if (!e) return;
  SoundSyncer::OnUpdate();
  // While a beat is in progress the routine owns `effectFactor`; easing here as well would pull it
  // back on every frame.
  if (m_IsBeat) return;
  e->effectFactor = beat::ease_back(e->effectFactor, min, TotalTimeT, time::delta());
}

void register_synchronize_ui_effect_tone_mode_class() {
  define_class<SynchronizeUiEffectToneMode>("SynchronizeUiEffectToneMode", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeUiEffectToneMode::max);
    c.field("min", &SynchronizeUiEffectToneMode::min);
  });
}

}  // namespace kestrava
