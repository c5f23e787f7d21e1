// The audio level sampler: the level it publishes from the mixer's spectrum, and its start log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>
#include <memory>

#include "beat/adaptive_level.h"
#include "beat/audio_spectrum.h"
#include "beat/beat_detection.h"
#include "beat/sound_syncer.h"
#include "common/log.h"
#include "beat/level_timing.h"
#include "engine/audio/audio_clip_asset.h"
#include "engine/audio/clip_data.h"
#include "engine/audio/level_trace.h"
#include "engine/scene/world.h"
#include "host/app_manager.h"
#include "host/logger_helper.h"
#include "platform/audio.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/support/core_engine.h"

namespace kestrava {
namespace {

// Runs a sampler component inside a test engine, one engine for each test. The published level is
// a static that outlives objects and engines, so it is cleared before and after a test to keep one
// test's level out of the next.
class AudioSpectrumTest : public ::testing::Test {
 protected:
  void SetUp() override { AudioSpectrum::spectrumValue = 0; }
  void TearDown() override { AudioSpectrum::spectrumValue = 0; }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) engine::run_frame(1.0 / 30);
  }
  testing::TestEngine engine_{testing::core_engine_options()};
};

TEST_F(AudioSpectrumTest, TheLevelIsBandZeroTimesTheMultiplier) {
  SceneObject& o = scenes::create_object("Music");
  auto* source = o.add_component<AudioSource>();
  // 150 Hz lies inside band 0 and reads a steady 0.98 there at full scale (docs/audio-level.md).
  source->clip = audio::make_audio_clip(audio::test::sine_clip(150, 2.0), "tone", "tone.wav");
  source->play();
  auto* level = scenes::create_object("Level").add_component<AudioSpectrum>();
  // At full scale the band reads 0.98, so a multiplier of 10 gives 9.8.
  level->specturmMultipler = 10;
  frames(3);
  EXPECT_NEAR(AudioSpectrum::spectrumValue, 9.8f, 0.2f);
  level->specturmMultipler = 0;
  frames(1);
  EXPECT_EQ(AudioSpectrum::spectrumValue, 0.0f) << "a multiplier of 0 keeps the level at 0";
  source->stop();
  // The multiplier goes back to 10 first, so that the 0 below comes from the silence and not from
  // the multiplier.
  level->specturmMultipler = 10;
  frames(3);
  EXPECT_EQ(AudioSpectrum::spectrumValue, 0.0f) << "silence";
}

// A beat raised in frame n shows from frame n + 1 (the beat routine writes its start value first),
// so the level of frame n must hold the audio played while frame n + 1 is on screen: a sound that
// starts anywhere in frame k's display interval, up to a millisecond before frame k + 1, raises its
// beat in frame k - 1 and in no frame before.
TEST_F(AudioSpectrumTest, TheLevelHoldsTheAudioOfTheFrameItsBeatShowsIn) {
  constexpr int kShown = 12;  // the frame on screen while the sound starts
  constexpr std::int64_t kFrame = 1600;  // samples a frame at 48 kHz and 30 frames a second
  struct Case {
    const char* what;
    std::int64_t onset;  // samples into frame kShown's display interval
    bool click;          // a 1 ms pulse; otherwise an 80 Hz kick decaying by e in 60 ms
    float multiplier;
  };
  const Case cases[] = {
      {"a click 1 ms before the next frame", kFrame - 48, true, 200},
      {"a kick as the frame begins", 0, false, 40},
      {"a kick in the frame's middle", kFrame / 2, false, 40},
      {"a kick 5 ms before the next frame", kFrame - 240, false, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t start = kShown * kFrame + c.onset;
    auto clip = audio::test::generated_clip(kFrame * (kShown + 8), [&](std::int64_t i) {
      const double t = static_cast<double>(i - start) / 48000;
      if (i < start) return 0.0f;
      if (c.click) return i < start + 48 ? 1.0f : 0.0f;
      return static_cast<float>(0.8 * std::sin(2 * M_PI * 80 * t) * std::exp(-t / 0.06));
    });
    SceneObject& o = scenes::create_object("Music");
    auto* source = o.add_component<AudioSource>();
    source->clip = audio::make_audio_clip(clip, "sound", "sound.wav");
    source->play();  // frame j's audio pass plays samples j x kFrame onward
    auto* level = scenes::create_object("Level").add_component<AudioSpectrum>();
    level->specturmMultipler = c.multiplier;
    beat::BeatDetectorState state;
    state.m_Timer = 1;
    std::vector<int> beats;
    std::vector<float> levels;
    for (int f = 0; f < kShown + 4; ++f) {
      frames(1);
      levels.push_back(AudioSpectrum::spectrumValue);
      if (beat::detect_beat(state, AudioSpectrum::spectrumValue, 10.0f, 0.005f, 1.0f / 30)) beats.push_back(f);
    }
    ASSERT_FALSE(beats.empty()) << "highest level " << *std::max_element(levels.begin(), levels.end());
    EXPECT_EQ(beats.front(), kShown - 1) << "level there " << levels[kShown - 1] << ", a frame later "
                                         << levels[kShown];
    scenes::destroy_now(o);
    scenes::destroy_now(level->object());
    frames(1);
  }
}

// The adaptive level reports on a frame from the window kLookaheadFrames later: the sampler reads
// that far ahead (and on its first frame the windows in between), so a scene gets frame for frame
// the level of the song read whole.
TEST_F(AudioSpectrumTest, TheAdaptiveSamplerGivesTheLevelOfTheSongReadWhole) {
  const std::string song = std::string(KESTRAVA_SONG_SET) + "/sidechain-pad.wav";
  beat::LevelReadings readings;
  audio::trace_band_zero(song, {30, 1}, {}, {}, beat::level_window_lead(1.0 / 30),
                         [&](std::span<const float> bands) { readings.add(bands); });
  const auto expected = beat::adaptive_levels(readings.readings, 1.0f / 30);
  ASSERT_GT(expected.size(), 90u);

  SceneObject& o = scenes::create_object("Music");
  auto* source = o.add_component<AudioSource>();
  source->clip = audio::make_audio_clip(audio::load_clip(audio::AudioOrigin::file(song), {}), "song", song);
  source->play();
  auto* level = scenes::create_object("Level").add_component<AudioSpectrum>();
  level->specturmMultipler = 40;
  level->adaptiveLevel = true;
  int beats = 0;
  for (std::size_t f = 0; f < 90; ++f) {
    frames(1);
    ASSERT_NEAR(AudioSpectrum::spectrumValue, expected[f] * 40, 1e-3f) << "frame " << f;
    beats += expected[f] * 40 > 9;
  }
  EXPECT_GT(beats, 3) << "the first three seconds hold kicks";
}

// Where a synchronizer sits against the sampler, in the scene and in the update order, must not
// decide which frame's level it sees: a tone that starts mid-run raises its beat in the same frame
// for every one of them.
TEST_F(AudioSpectrumTest, EverySynchronizerReadsThisFramesLevel) {
  constexpr std::int64_t kFrame = 1600;  // samples a frame at 48 kHz and 30 frames a second
  constexpr int kOnsetFrame = 6;
  auto clip = audio::test::generated_clip(kFrame * 16, [&](std::int64_t i) {
    if (i < kOnsetFrame * kFrame) return 0.0f;
    return static_cast<float>(std::sin(2 * M_PI * 150 * static_cast<double>(i) / 48000));
  });
  auto* before = scenes::create_object("Before").add_component<SoundSyncer>();
  SceneObject& music = scenes::create_object("Music");
  auto* source = music.add_component<AudioSource>();
  source->clip = audio::make_audio_clip(clip, "tone", "tone.wav");
  source->play();
  SceneObject& sampler = scenes::create_object("Level");
  auto* level = sampler.add_component<AudioSpectrum>();
  level->specturmMultipler = 20;  // about 19.6 once the tone sounds, above the default bias of 10
  // After the sampler in update order, but a child of the first object: before it in the tree.
  SceneObject& child = scenes::create_object("Child", &before->object());
  auto* inside = child.add_component<SoundSyncer>();
  auto* after = scenes::create_object("After").add_component<SoundSyncer>();
  const SoundSyncer* const all[] = {before, inside, after};
  std::vector<int> beats[3];
  bool loud = false;
  for (int f = 0; f < 14; ++f) {
    frames(1);
    loud = loud || AudioSpectrum::spectrumValue > 10;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(all[k]->detector().m_AudioValue, AudioSpectrum::spectrumValue) << "synchronizer " << k << ", frame " << f;
      if (all[k]->is_beat()) beats[k].push_back(f);
    }
  }
  ASSERT_TRUE(loud) << "the tone reaches the sampler";
  ASSERT_FALSE(beats[0].empty());
  EXPECT_EQ(beats[0], beats[1]);
  EXPECT_EQ(beats[0], beats[2]);
}

TEST_F(AudioSpectrumTest, TheLevelOutlivesTheSampler) {
  auto* level = scenes::create_object("Level").add_component<AudioSpectrum>();
  frames(1);
  // With no music playing, a live sampler would write 0 over this in the next frame, so a 4 that
  // lasts two frames shows that nothing writes the level any more.
  AudioSpectrum::spectrumValue = 4;
  scenes::destroy_now(level->object());
  frames(2);
  EXPECT_EQ(AudioSpectrum::spectrumValue, 4.0f) << "no sampler is active, so the level keeps its value";
}

TEST_F(AudioSpectrumTest, StartLogsOnlyInTheRenderingSceneWithoutAudio) {
  struct Case {
    int scene_index;
    bool shouldPlayAudio;
    bool logging_on;
    bool line;
  };
  // The first row meets all three conditions: scene 2, shouldPlayAudio false and logging on. Each
  // later row changes just one of them, so a condition that is ignored shows up as an extra line.
  const Case cases[] = {
      {2, false, true, true},  {2, true, true, false}, {1, false, true, false},
      {0, false, true, false}, {3, false, true, false}, {2, false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh engine keeps the sampler and the log gate of the previous case from adding lines to
    // this one.
    engine_.restart();
    std::vector<engine::SceneSource> list;
    for (const char* name : {"Launch", "Preview", "CardSlideScene", "Other"})
      list.push_back({name, {{"name", name}, {"objects", Json::array()}}, std::string(name) + ".json"});
    engine::set_scene_list(list);
    ASSERT_TRUE(engine::load_scene_now(c.scene_index));
    auto* gate = scenes::create_object("LoggerHelper").add_component<LoggerHelper>();
    gate->appManager = std::make_shared<APPMANAGER>();
    gate->appManager->isLogEnabled = c.logging_on;
    auto* level = scenes::create_object("Level").add_component<AudioSpectrum>();
    level->shouldPlayAudio = c.shouldPlayAudio;
    // Capture can begin after the component is added because its start runs in the first frame, by
    // which time the fields set above are in place.
    LogCapture log;
    frames(2);
    const auto lines = log.lines();
    // Whole lines are counted over two frames, so a message repeated every frame would fail as
    // well as a missing one.
    const auto n = std::count(lines.begin(), lines.end(), "audio set to False");
    EXPECT_EQ(n, c.line ? 1 : 0) << "scene " << c.scene_index << ", shouldPlayAudio " << c.shouldPlayAudio
                                 << ", logging " << c.logging_on;
  }
}

TEST_F(AudioSpectrumTest, WithoutTheLogGateTheStartGoesOnQuietly) {
  std::vector<engine::SceneSource> list;
  for (const char* name : {"Launch", "Preview", "CardSlideScene"})
    list.push_back({name, {{"name", name}, {"objects", Json::array()}}, std::string(name) + ".json"});
  engine::set_scene_list(list);
  // Scene 2 is where the line can appear, but here no object carries a LoggerHelper, so start has
  // to cope with finding none.
  ASSERT_TRUE(engine::load_scene_now(2));
  auto* level = scenes::create_object("Level").add_component<AudioSpectrum>();
  level->specturmMultipler = 5;
  LogCapture log;
  frames(2);
  EXPECT_FALSE(log.contains("audio set to")) << "the line goes through the log gate only";
  EXPECT_FALSE(log.contains("failed"));
  EXPECT_EQ(AudioSpectrum::spectrumValue, 0.0f) << "the sampler runs: silence";
}

}  // namespace
}  // namespace kestrava
