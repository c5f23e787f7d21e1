// The audio level sampler: the level it publishes from the mixer's spectrum, and its start log.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "beat/audio_spectrum.h"
#include "common/log.h"
#include "engine/audio/audio_clip_asset.h"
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
