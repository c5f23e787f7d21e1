// The adaptive level on songs of the beat song set (tests/beat/make_song_set.py), read as an export
// reads them: a quiet intro pulses on its kicks as the loud drop does, and a sustained sub-bass
// line with no kick does not pulse, where the plain level fails both at any single bias.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "beat/adaptive_level.h"
#include "beat/beat_detection.h"
#include "beat/level_timing.h"
#include "engine/audio/level_trace.h"

namespace kestrava::beat {
namespace {

constexpr double kFps = 30;
constexpr float kMultiplier = 40;  // the preview scene's
constexpr float kAdaptiveBias = 9; // the sample themes', set for the adaptive level

std::string song(const std::string& name) { return std::string(KESTRAVA_SONG_SET) + "/" + name + ".wav"; }

std::vector<double> kicks_of(const std::string& name) {
  std::ifstream f(std::string(KESTRAVA_SONG_SET) + "/" + name + ".kicks");
  std::vector<double> kicks;
  for (double t; f >> t;) kicks.push_back(t);
  return kicks;
}

std::vector<float> band_zero(const std::string& name) {
  return audio::trace_band_zero(song(name), {30, 1}, {}, {}, level_window_lead(1 / kFps)).band_zero;
}

std::vector<int> beat_frames(const std::vector<float>& b, bool adaptive, float bias) {
  AdaptiveLevelState state;
  BeatDetectorState detector;
  std::vector<int> frames;
  for (std::size_t f = 0; f < b.size(); ++f) {
    const float level = (adaptive ? adaptive_level(state, b[f], static_cast<float>(1 / kFps)) : b[f]) * kMultiplier;
    if (detect_beat(detector, level, bias, 0.005f, static_cast<float>(1 / kFps))) frames.push_back(static_cast<int>(f));
  }
  return frames;
}

// Kicks whose picture changes within a frame of the frame on screen as they start.
int kicks_shown(const std::vector<int>& beats, const std::vector<double>& kicks) {
  int shown = 0;
  for (double t : kicks) {
    const int frame = static_cast<int>(std::floor(t * kFps + 1e-6));
    for (int b : beats)
      if (b + 1 >= frame - 1 && b + 1 <= frame + 1) {
        ++shown;
        break;
      }
  }
  return shown;
}

TEST(AdaptiveLevel, AQuietIntroPulsesOnEveryKickLikeItsLoudDrop) {
  const auto b = band_zero("quiet-intro-drop");
  const auto kicks = kicks_of("quiet-intro-drop");
  ASSERT_GE(kicks.size(), 10u);
  std::vector<double> intro, drop;
  // The drop comes at half the song. The scale starts at a full kick's and falls to the song's own
  // within a second, so the intro's first kick may pass unseen.
  for (double t : kicks)
    if (t >= 1.0) (t < 3.0 ? intro : drop).push_back(t);
  ASSERT_GE(intro.size(), 3u);
  const auto adaptive = beat_frames(b, true, kAdaptiveBias);
  EXPECT_EQ(kicks_shown(adaptive, intro), static_cast<int>(intro.size()));
  EXPECT_EQ(kicks_shown(adaptive, drop), static_cast<int>(drop.size()));
  for (int beat : adaptive) {
    // Each beat shows while a kick sounds: from the frame before its own to 250 ms after it.
    const double shown = (beat + 1) / kFps;
    bool on_kick = false;
    for (double t : kicks) on_kick = on_kick || (shown >= (std::floor(t * kFps) - 1) / kFps - 1e-6 && shown <= t + 0.25 + 1 / kFps);
    EXPECT_TRUE(on_kick) << "a beat shown at " << shown << " s";
  }
  // The plain level at the bias that suits the drop never sees the intro's kicks.
  EXPECT_EQ(kicks_shown(beat_frames(b, false, 10), intro), 0);
}

TEST(AdaptiveLevel, HeldSubBassWithNoKickHardlyPulses) {
  const auto b = band_zero("sub-bass-no-kick");
  // The line starts from silence at 0.5 s: that onset may pulse, nothing after it.
  auto after_start = [](const std::vector<int>& beats) {
    int n = 0;
    for (int f : beats) n += f > static_cast<int>(kFps);
    return n;
  };
  EXPECT_EQ(after_start(beat_frames(b, true, kAdaptiveBias)), 0);
  // The plain level reads the bass like a kick: a bias just above its usual reading beats all along.
  EXPECT_GT(after_start(beat_frames(b, false, 16)), 5);
}

TEST(AdaptiveLevel, SilenceAndHissStayNearZero) {
  AdaptiveLevelState s;
  float highest = 0;
  for (int f = 0; f < 300; ++f) {
    const float hiss = 0.002f * static_cast<float>((f * 7919) % 13) / 13;  // under the peak floor
    highest = std::max(highest, adaptive_level(s, hiss, 1.0f / 30));
  }
  EXPECT_LT(highest * kMultiplier, 1.0f);
  const float before = adaptive_level(s, 0.0f, 1.0f / 30);
  EXPECT_LE(adaptive_level(s, std::nanf(""), 1.0f / 30), before) << "a reading that is no number counts as silence";
  EXPECT_GT(adaptive_level(s, 0.5f, 1.0f / 30) * kMultiplier, 30.0f) << "a kick after the silence reads fully";
}

}  // namespace
}  // namespace kestrava::beat
