#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/log.h"
#include "engine/audio/audio_system.h"
#include "tests/audio/audio_fixtures.h"

namespace kestrava::audio {
namespace {

TEST(AudioSystem, FixedStepPassesMixExactlyOneFrame) {
  AudioSystem sys;
  sys.use_fixed_step(30);
  Mixer& m = sys.mixer();
  const SourceId s = m.create_source();
  m.set_clip(s, test::sine_clip(440, 2.0));
  m.play(s);
  for (int i = 0; i < 30; ++i) {
    // The step passed in is the scaled frame time; it has no say in fixed-step runs.
    sys.run_audio_pass(i % 2 ? 0.0 : 1.0 / 30);
    EXPECT_EQ(sys.last_pass_output().size(), 3200u);
  }
  EXPECT_DOUBLE_EQ(m.time(s), 1.0);
  sys.use_fixed_step(30000, 1001);
  sys.run_audio_pass(0);
  EXPECT_EQ(sys.last_pass_output().size(), 2u * 1602);  // round(48000 x 1001 / 30000) = 1602
}

TEST(AudioSystem, LiveWithoutASoundDeviceIsNotAnError) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  LogCapture log;
  AudioSystem sys;
  EXPECT_FALSE(sys.use_live());
  EXPECT_FALSE(sys.has_device());
  EXPECT_TRUE(log.contains("audio: playing without sound output"));
  Mixer& m = sys.mixer();
  const SourceId s = m.create_source();
  m.set_clip(s, test::sine_clip(440, 2.0));
  m.play(s);
  for (int i = 0; i < 10; ++i) sys.run_audio_pass(0.02);  // measured frame times
  EXPECT_NEAR(m.time(s), 0.2, 1.0 / 48000);
  ::unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioSystem, LiveRunsArePulledByTheSoundDevice) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioSystem sys({48000, 2});
  if (!sys.use_live()) GTEST_SKIP() << "SDL has no dummy audio driver here";
  ASSERT_TRUE(sys.has_device());
  Mixer& m = sys.mixer();
  const SourceId s = m.create_source();
  m.set_clip(s, test::sine_clip(440, 5.0));
  std::atomic<long> tapped{0};
  m.set_tap(s, [&](const float*, std::size_t frames, int) { tapped += static_cast<long>(frames); });
  m.play(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  m.set_tap(s, {});
  const long after_removal = tapped.load();
  EXPECT_GT(after_removal, 0) << "the device's thread ran the tap";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(tapped.load(), after_removal) << "a removed tap never runs again";
  sys.run_audio_pass(0.3);  // the device mixes; the pass adds nothing
  EXPECT_TRUE(sys.last_pass_output().empty());
  EXPECT_GT(m.time(s), 0.1);
  EXPECT_GT(m.output_spectrum()[2], 0.1f) << "440 Hz lies in band 2";
  ::unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioSystem, TheProcessWideSystemCanBeReformatted) {
  reset_audio_system({44100, 1});
  EXPECT_EQ(audio_system().format(), (OutputFormat{44100, 1}));
  reset_audio_system();
  EXPECT_EQ(audio_system().format(), (OutputFormat{48000, 2}));
}

}  // namespace
}  // namespace kestrava::audio
