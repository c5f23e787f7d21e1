#pragma once
// The beat detection step: one synchronizer's view of the audio level, frame by frame. Plain data
// and functions, so tools (`kestrava beats`) run exactly what a synchronizer runs.
//
//   BeatDetectorState s;
//   for (float level : levels) if (detect_beat(s, level, bias, timeStep, 1.0f / 30)) ...;
namespace kestrava::beat {

struct BeatDetectorState {
  float m_PreviousAudioValue = 0;  // level seen in the previous frame
  float m_AudioValue = 0;          // level seen in this frame
  float m_Timer = 0;               // frame time since the last beat (from the first frame)
};

enum class Crossing { none, falling, rising };

// Takes this frame's level and says which crossing of `bias` raises a beat: a level equal to
// `bias` counts as not above it, and a crossing raises one only when more than `timeStep` seconds
// have passed since the previous beat. Leaves the timer alone.
Crossing take_level(BeatDetectorState& s, float level, float bias, float timeStep);

// One whole frame as a synchronizer runs it: take the level; on a beat the timer restarts at 0;
// then the frame's time is added. True when the frame raised a beat.
bool detect_beat(BeatDetectorState& s, float level, float bias, float timeStep, float frame_time);

// The same, calling `on_beat()` once the timer has restarted and before the frame's time is added:
// the synchronizers' `OnBeat` runs there.
template <class OnBeat>
bool detect_beat(BeatDetectorState& s, float level, float bias, float timeStep, float frame_time, OnBeat&& on_beat) {
  const bool beat = take_level(s, level, bias, timeStep) != Crossing::none;
  if (beat) {
    s.m_Timer = 0;
    on_beat();
  }
  s.m_Timer += frame_time;
  return beat;
}

}  // namespace kestrava::beat
