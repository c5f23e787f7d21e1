/*
 * Reports a beat when successive levels lie on opposite sides of the bias, so readings must arrive
 * in frame order.
 */
#pragma once
// Stand-in until beat/beat_detection.h lands: the same declarations.
namespace kestrava::beat {
struct BeatDetectorState {
  float m_PreviousAudioValue = 0;
  float m_AudioValue = 0;
  float m_Timer = 0;
};
inline bool detect_beat(BeatDetectorState& s, float level, float bias, float timeStep, float frame_time) {
  s.m_PreviousAudioValue = s.m_AudioValue;
  s.m_AudioValue = level;
  bool beat = false;
  if (s.m_Timer > timeStep) {
    beat = (s.m_PreviousAudioValue > bias && s.m_AudioValue <= bias) ||
           (s.m_PreviousAudioValue <= bias && s.m_AudioValue > bias);
  }
  // Resetting before the addition leaves about 0.033 at 30 frames a second, enough to pass a 0.005
  // timeStep on the next call.
  if (beat) s.m_Timer = 0;
  s.m_Timer += frame_time;
  return beat;
}
}  // namespace kestrava::beat
