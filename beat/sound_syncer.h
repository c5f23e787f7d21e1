#pragma once
// SoundSyncer: the base of every synchronizer. Each instance takes this frame's audio level
// (`AudioSpectrum::frame_level`) in its own per-frame step, raises a beat when the level crosses its
// `bias` (`beat::detect_beat`), and offers three hooks.
//
// The synchronizer pattern, as a subclass writes it:
//
//   void OnBeat() override {
//     SoundSyncer::OnBeat();                                  // m_Timer = 0, m_IsBeat = true
//     restart_beat_routine("MoveToPosition", move_to(max, read_y, write_y));
//   }
//   void OnUpdate() override {
//     /* continuous drive, if any */
//     SoundSyncer::OnUpdate();                                // may call OnBeat
//     if (m_IsBeat) return;
//     write_y(beat::ease_back(read_y(), min, TotalTimeT, time::delta()));
//   }
#include <string>
#include <string_view>
#include <type_traits>

#include "beat/beat_detection.h"
#include "beat/sync_pattern.h"
#include "common/frame_time.h"
#include "common/routine.h"
#include "platform/scene.h"

namespace kestrava {

class SoundSyncer : public Component {
 public:
  SoundSyncer();

  float bias = 10;            // threshold the audio level must cross
  float timeStep = 0.005f;    // frame time that must have passed since the previous beat (strictly more)
  float timeToBeat = 0.025f;  // seconds a beat routine takes to reach the beat value
  float TotalTimeT = 7;       // ease-back rate per second

  // The start step and the per-frame step only call the hooks.
  void on_start() override;
  void on_update() override;

  virtual void OnStart();
  // Restarts the beat clock and marks the beat.
  virtual void OnBeat();
  // The beat detection step.
  virtual void OnUpdate();

  // For tools and tests.
  bool is_beat() const { return m_IsBeat; }
  const beat::BeatDetectorState& detector() const { return detector_; }

 protected:
  // Stops the routine of that name if it runs, then starts `routine` under it (its first step runs
  // at once).
  void restart_beat_routine(std::string_view name, Routine routine);

  // The beat routine: moves a property from its value now to `target` over `timeToBeat`, one step
  // a frame, then clears m_IsBeat. `read()` gives the property; `write(v)` sets it and may return
  // false when the driven component has gone, which ends the routine.
  // Inside another routine, name it before awaiting it (`Routine r = move_to(...);
  // co_await std::move(r);`): GCC 12 destroys the temporaries of a co_await expression twice.
  template <class T, class Read, class Write>
  Routine move_to(T target, Read read, Write write);

  // The component of this object that the synchronizer drives, or null. The first time it is
  // missing, one engine-log line names the object, the synchronizer and `what`.
  template <class C>
  C* driven(std::string_view what);
  void report_missing(std::string_view what);
  // The same, for an entry of a list field that names nothing (any longer): that entry is skipped.
  void report_missing_entry(std::string_view entry, std::string_view what);

  bool m_IsBeat = false;
  beat::BeatDetectorState detector_;  // m_PreviousAudioValue, m_AudioValue, m_Timer

 private:
  bool missing_reported_ = false;
};

template <class T, class Read, class Write>
Routine SoundSyncer::move_to(T target, Read read, Write write) {
  const T start = read();
  float elapsed = 0;
  T value = start;
  while (!beat::arrived(value, target)) {
    value = beat::interpolate(start, target, beat::rise_fraction(elapsed, timeToBeat));
    elapsed += time::delta();
    if constexpr (std::is_same_v<decltype(write(value)), bool>) {
      if (!write(value)) co_return;
    } else {
      write(value);
    }
    co_await next_frame();
  }
  m_IsBeat = false;
}

template <class C>
C* SoundSyncer::driven(std::string_view what) {
  C* c = get_component<C>();
  if (!c) report_missing(what);
  return c;
}

// Registers SoundSyncer; beat/beat_classes.cpp runs it before the synchronizers.
void register_sound_syncer_class();

}  // namespace kestrava
