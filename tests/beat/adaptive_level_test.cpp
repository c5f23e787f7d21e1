// The adaptive level on songs of the beat song set (tests/beat/make_song_set.py), read as an export
// reads them: a quiet intro pulses on its kicks as the loud drop does, and a sustained sub-bass
// line with no kick does not pulse, where the plain level fails both at any single bias.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <span>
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

std::vector<LevelReading> readings_of(const std::string& name) {
  LevelReadings readings;
  audio::trace_band_zero(song(name), {30, 1}, {}, {}, level_window_lead(1 / kFps),
                         [&](std::span<const float> bands) { readings.add(bands); });
  return readings.readings;
}

std::vector<int> beat_frames(const std::vector<LevelReading>& readings, bool adaptive, float bias) {
  std::vector<float> level;
  if (adaptive) {
    level = adaptive_levels(readings, static_cast<float>(1 / kFps));
  } else {
    for (const auto& r : readings) level.push_back(r.band_zero);
  }
  BeatDetectorState detector;
  std::vector<int> frames;
  for (std::size_t f = 0; f < level.size(); ++f)
    if (detect_beat(detector, level[f] * kMultiplier, bias, 0.005f, static_cast<float>(1 / kFps)))
      frames.push_back(static_cast<int>(f));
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
  const auto b = readings_of("quiet-intro-drop");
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
  const auto b = readings_of("sub-bass-no-kick");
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

// Beats shown outside every kick's sound: from the frame before its own to 250 ms after it.
std::vector<double> beats_on_no_kick(const std::vector<int>& beats, const std::vector<double>& kicks) {
  std::vector<double> stray;
  for (int beat : beats) {
    const double shown = (beat + 1) / kFps;
    bool on_kick = false;
    for (double t : kicks) on_kick = on_kick || (shown >= (std::floor(t * kFps) - 1) / kFps - 1e-6 && shown <= t + 0.25 + 1 / kFps);
    if (!on_kick) stray.push_back(shown);
  }
  return stray;
}

// A kick ducks a loud low pad: the pad's own chords swell in band 0 from one frame to the next as
// high as a kick under it reads, but with no attack above the bass and without dying away.
TEST(AdaptiveLevel, AKickSideChainedUnderALoudPadPulsesOnlyOnItsKicks) {
  const auto r = readings_of("sidechain-pad");
  const auto kicks = kicks_of("sidechain-pad");
  ASSERT_GE(kicks.size(), 10u);
  const auto beats = beat_frames(r, true, kAdaptiveBias);
  EXPECT_EQ(kicks_shown(beats, kicks), static_cast<int>(kicks.size()));
  EXPECT_EQ(beats_on_no_kick(beats, kicks), std::vector<double>{}) << "beats shown at these times (s) on no kick";
}

TEST(AdaptiveLevel, AHeldSubBassLineEnteringFromSilenceDoesNotPulse) {
  // Its onset rises like a kick's in its first frame, but holds: it is no kick.
  EXPECT_EQ(beat_frames(readings_of("sub-bass-no-kick"), true, kAdaptiveBias), std::vector<int>{});
}

// What tells a kick from a swell, frame by frame: a held low level of 0.3, then a rise to 0.6.
TEST(AdaptiveLevel, ARiseCountsAsFarAsItHasAnAttackAndDiesAway) {
  struct Case {
    const char* what;
    float attack;                 // the upper bands' rise in the rise's frame
    std::vector<float> after;     // band 0 in the frames after the rise
    bool beats;
  };
  const Case cases[] = {
      {"an attack and a fall: a kick", 0.03f, {0.45f, 0.35f, 0.3f, 0.3f}, true},
      {"no attack: a swell of the held sound", 0.0f, {0.45f, 0.35f, 0.3f, 0.3f}, false},
      {"an attack, but band 0 holds: a new held note", 0.03f, {0.6f, 0.6f, 0.6f, 0.6f}, false},
      {"an attack on the edge, a fall on the edge", 0.015f, {0.6f, 0.6f, 0.57f, 0.6f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LevelReading> r(60, LevelReading{0.3f, 0.0f});
    r.push_back({0.6f, c.attack});
    for (float b : c.after) r.push_back({b, 0.0f});
    const auto level = adaptive_levels(r, 1.0f / 30);
    const float rise = level[60] * kMultiplier;
    if (c.beats)
      EXPECT_GT(rise, kAdaptiveBias);
    else
      EXPECT_LT(rise, 1.0f);
  }
}

// The upper bands' rise is read from whatever spectrum comes: short, empty or holding no numbers.
TEST(AdaptiveLevel, AReadingTakesOnlyTheUpperBandsRiseAndNothingThatIsNoNumber) {
  std::vector<float> quiet(128, 0.01f), loud(128, 0.01f);
  for (std::size_t k = kUpperFirstBand; k < kUpperEndBand; ++k) loud[k] = 0.02f;
  loud[0] = 0.5f;
  loud[1] = 0.9f;    // below the upper bands
  loud[40] = 0.9f;   // above them
  UpperFluxState s;
  EXPECT_FLOAT_EQ(read_level(s, quiet).upper_flux, 0.0f) << "the first reading has nothing to rise from";
  const LevelReading r = read_level(s, loud);
  EXPECT_FLOAT_EQ(r.band_zero, 0.5f);
  EXPECT_NEAR(r.upper_flux, 0.01f * (kUpperEndBand - kUpperFirstBand), 1e-5f);
  EXPECT_FLOAT_EQ(read_level(s, quiet).upper_flux, 0.0f) << "falls count nothing";

  std::vector<float> bad(128, std::nanf(""));
  bad[5] = std::numeric_limits<float>::infinity();
  bad[6] = -3.0f;
  const LevelReading none = read_level(s, bad);
  EXPECT_EQ(none.band_zero, 0.0f);
  EXPECT_EQ(none.upper_flux, 0.0f);
  const LevelReading short_one = read_level(s, std::span<const float>(loud.data(), 4));
  EXPECT_EQ(short_one.band_zero, 0.5f);
  EXPECT_NEAR(short_one.upper_flux, 0.04f, 1e-5f) << "bands 2 and 3 rose from 0; the missing ones read 0";
  EXPECT_EQ(read_level(s, {}).band_zero, 0.0f);
}

TEST(AdaptiveLevel, SilenceAndHissStayNearZero) {
  std::vector<LevelReading> r;
  for (int f = 0; f < 300; ++f) {
    const float hiss = 0.002f * static_cast<float>((f * 7919) % 13) / 13;  // under the peak floor
    r.push_back({hiss, hiss});
  }
  r.push_back({0.0f, 0.0f});
  r.push_back({std::nanf(""), std::nanf("")});
  // A kick: its attack in the upper bands, band 0 dying away over the next frames.
  for (float b : {0.5f, 0.35f, 0.25f, 0.15f, 0.1f}) r.push_back({b, b == 0.5f ? 0.05f : 0.0f});
  const auto level = adaptive_levels(r, 1.0f / 30);
  ASSERT_EQ(level.size(), r.size());
  EXPECT_LT(*std::max_element(level.begin(), level.begin() + 300) * kMultiplier, 1.0f);
  EXPECT_LE(level[301], level[300]) << "a reading that is no number counts as silence";
  EXPECT_GT(level[302] * kMultiplier, 30.0f) << "a kick after the silence reads fully";
}

}  // namespace
}  // namespace kestrava::beat
