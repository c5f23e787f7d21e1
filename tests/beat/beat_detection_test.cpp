// The beat detection step on its own, frame by frame, as tools run it.
#include <gtest/gtest.h>

#include <vector>

#include "beat/beat_detection.h"

namespace kestrava::beat {
namespace {

struct Frame {
  float level;
  float frame_time;
};

// Which frames raise a beat, starting from the given timer and the level seen before them.
std::vector<int> beats(const std::vector<Frame>& frames, float bias, float timeStep, float timer, float before = 0) {
  BeatDetectorState s;
  s.m_Timer = timer;
  s.m_AudioValue = before;
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(frames.size()); ++i)
    if (detect_beat(s, frames[i].level, bias, timeStep, frames[i].frame_time)) out.push_back(i);
  return out;
}

TEST(BeatDetection, CrossingsOfTheThreshold) {
  constexpr float f = 1.0f / 60;
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    float timer, before;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"5 then 12 rises; 9 next falls", {{12, f}, {9, f}}, 1, 5, {0, 1}},
      {"10 then 10: equal is not above", {{10, f}}, 1, 10, {}},
      {"10 then 10.5 rises", {{10.5f, f}}, 1, 10, {0}},
      {"10.5 then 10 falls", {{10, f}}, 1, 10.5f, {0}},
      {"a fall right after a rise needs the beat frame's time to exceed timeStep", {{12, 0.004f}, {9, f}}, 1, 5, {0}},
      {"the first frame: the timer is 0, so 0 then 12 raises nothing", {{12, f}, {5, f}}, 0, 0, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(beats(c.frames, 10, 0.005f, c.timer, c.before), c.want) << c.what;
}

TEST(BeatDetection, TimeStepSpacesTheBeats) {
  // A level crossing every frame at 10 fps: a beat only once more than 0.5 s has built up.
  std::vector<Frame> frames;
  for (int i = 0; i < 20; ++i) frames.push_back({i % 2 ? 12.0f : 5.0f, 0.1f});
  // The timer passes 0.5 after six frames (0.6 > 0.5); each beat sets it back to one frame.
  EXPECT_EQ(beats(frames, 10, 0.5f, 0), (std::vector<int>{6, 12, 18}));
}

TEST(BeatDetection, FrameTimeZeroStopsTheTimerButNotTheBeats) {
  BeatDetectorState s;
  s.m_Timer = 1;
  EXPECT_TRUE(detect_beat(s, 12, 10, 0.005f, 0)) << "the timer already exceeded timeStep";
  EXPECT_EQ(s.m_Timer, 0.0f);
  EXPECT_FALSE(detect_beat(s, 5, 10, 0.005f, 0)) << "the timer stays at 0 while time stands";
  EXPECT_EQ(s.m_Timer, 0.0f);
  EXPECT_FALSE(detect_beat(s, 12, 10, 0.005f, 0));
}

TEST(BeatDetection, TakeLevelTellsTheDirectionAndLeavesTheTimer) {
  BeatDetectorState s;
  s.m_Timer = 1;
  EXPECT_EQ(take_level(s, 12, 10, 0.005f), Crossing::rising);
  EXPECT_EQ(take_level(s, 3, 10, 0.005f), Crossing::falling);
  EXPECT_EQ(take_level(s, 4, 10, 0.005f), Crossing::none);
  EXPECT_EQ(s.m_Timer, 1.0f);
  EXPECT_EQ(s.m_PreviousAudioValue, 3.0f);
  EXPECT_EQ(s.m_AudioValue, 4.0f);
}

TEST(BeatDetection, BiasZeroBeatsOnTheFirstSoundAndOnSilence) {
  // A configurator's `Beats` left at 0: any sound after silence rises above, silence falls back.
  const std::vector<Frame> frames = {{0, 0.1f}, {0, 0.1f}, {0.2f, 0.1f}, {0.3f, 0.1f}, {0, 0.1f}};
  EXPECT_EQ(beats(frames, 0, 0.005f, 0), (std::vector<int>{2, 4}));
}

}  // namespace
}  // namespace kestrava::beat
