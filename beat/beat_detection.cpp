/*
 * Turns a stream of audio levels into beats by comparing successive levels with a threshold.
 */
#include "beat/beat_detection.h"

namespace kestrava::beat {

Crossing take_level(BeatDetectorState& s, float level, float bias, float timeStep) {
  s.m_PreviousAudioValue = s.m_AudioValue;
  s.m_AudioValue = level;
  // The level is already stored, so a crossing during the wait is lost: 8 to 12 at bias 10 raises
  // nothing later while 12 holds.
  if (!(s.m_Timer > timeStep)) return Crossing::none;
  if (s.m_PreviousAudioValue > bias && s.m_AudioValue <= bias) return Crossing::falling;
  if (s.m_PreviousAudioValue <= bias && s.m_AudioValue > bias) return Crossing::rising;
  return Crossing::none;
}

bool detect_beat(BeatDetectorState& s, float level, float bias, float timeStep, float frame_time) {
  const bool beat = take_level(s, level, bias, timeStep) != Crossing::none;
  if (beat) s.m_Timer = 0;
  s.m_Timer += frame_time;
  return beat;
}

}  // namespace kestrava::beat
