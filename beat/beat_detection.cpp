/*
 * Finds bias crossings between successive levels; all memory lives in the caller's state.
 */
#include "beat/beat_detection.h"

namespace kestrava::beat {

Crossing take_level(BeatDetectorState& s, float level, float bias, float timeStep) {
  s.m_PreviousAudioValue = s.m_AudioValue;
  s.m_AudioValue = level;
  // The level is already stored, so a crossing during the wait is lost, not delayed.
  if (!(s.m_Timer > timeStep)) return Crossing::none;
  // With bias 10, 12 then 10 falls; 10 then 12 rises.
  if (s.m_PreviousAudioValue > bias && s.m_AudioValue <= bias) return Crossing::falling;
  if (s.m_PreviousAudioValue <= bias && s.m_AudioValue > bias) return Crossing::rising;
  return Crossing::none;
}

bool detect_beat(BeatDetectorState& s, float level, float bias, float timeStep, float frame_time) {
  return detect_beat(s, level, bias, timeStep, frame_time, [] {});
}

}  // namespace kestrava::beat
