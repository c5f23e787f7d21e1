#pragma once
// The synchronizers that drive one float of one component on their object (the light's intensity,
// the lens flare's brightness, the UI image's fill amount, the particle simulation speed). A beat
// runs the routine `Self::kRoutine` up to `max`; between beats the value settles toward `min`.
// `Self` names the component, the value, the routine and its defaults; nothing else differs.
//
//   class SynchronizeLight : public SingleValueSync<SynchronizeLight, Light> {
//    public:
//     SynchronizeLight() : SingleValueSync(0, 0) {}
//     static constexpr const char* kRoutine = "LightIntensity";
//     static constexpr const char* kDriven = "Light";   // for the missing-component line
//     static float& value(Light& l) { return l.intensity; }
//   };
#include "beat/beat_fields.h"
#include "beat/sound_syncer.h"
#include "beat/write_through.h"
#include "common/frame_time.h"

namespace kestrava {

template <class Self, class Driven>
class SingleValueSync : public SoundSyncer {
 public:
  float max;  // beat value
  float min;  // rest value
  bool _IsAffectedToUserSetting = false;

  void OnBeat() override {
    SoundSyncer::OnBeat();
    Driven* d = get_component<Driven>();
    if (!d) return;  // said by the per-frame step, which then does nothing
    restart_beat_routine(Self::kRoutine, move_to(max, [d] { return Self::value(*d); },
                                                 beat::write_through(Ref<Driven>(d), [](Driven& c, float v) {
                                                   Self::value(c) = v;
                                                 })));
  }

  void OnUpdate() override {
    Driven* d = driven<Driven>(Self::kDriven);
    if (!d) return;
    SoundSyncer::OnUpdate();
    if (m_IsBeat) return;
    float& v = Self::value(*d);
    v = beat::ease_back(v, min, TotalTimeT, time::delta());
  }

 protected:
  SingleValueSync(float beat_value, float rest_value) : max(beat_value), min(rest_value) {}
};

// The fields of every synchronizer, then `max` and `min`.
template <class T>
void single_value_fields(ClassBuilder<T>& c) {
  synchronizer_fields(c);
  c.field("max", &T::max);
  c.field("min", &T::min);
}

}  // namespace kestrava
