/*
 * Drives an AudioSystem through its ways of running: fixed steps that give an exact sample count
 * per frame, live passes timed by the caller, and live output pulled by a sound device. Most tests
 * create a source on the system's mixer, set a sine clip and play it, then compare
 * last_pass_output() and the source's time with worked-out values. Passes do the mixing where no
 * device is open; with a device, its own thread mixes and a pass leaves its output empty. The two
 * frame clocks are also tested alone with bad input.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "common/log.h"
#include "engine/audio/audio_module.h"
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
    // 48000 / 30 = 1600 frames of two interleaved channels, so 3200 floats whatever step was
    // passed.
    EXPECT_EQ(sys.last_pass_output().size(), 3200u);
  }
  // 30 passes of 1600 frames are 48000 samples, exactly one second, hence the comparison without a
  // tolerance.
  EXPECT_DOUBLE_EQ(m.time(s), 1.0);
  sys.use_fixed_step(30000, 1001);
  sys.run_audio_pass(0);
  EXPECT_EQ(sys.last_pass_output().size(), 2u * 1602);  // round(48000 x 1001 / 30000) = 1602
}

TEST(AudioSystem, AnyFrameStepMixesABoundedFrame) {
  // Steps from outside (a host's dt, a stalled frame): a frame mixes at most kMaxFrameSeconds of
  // samples, never divides by zero and never casts an unbounded float.
  const std::size_t most = 2 * static_cast<std::size_t>(48000 * kMaxFrameSeconds);
  for (double step : {2002.0, 2500.0, 1e6, 1e300, 10.0, 1e-300, 5e-324, 1e-9}) {
    SCOPED_TRACE(step);
    const FrameRate r = frame_rate_of_step(step);
    EXPECT_GE(r.num, 1);
    EXPECT_GE(r.den, 1);
    AudioSystem fixed;
    fixed.use_fixed_step(r.num, r.den);
    fixed.run_audio_pass(step);
    EXPECT_LE(fixed.last_pass_output().size(), most);
    AudioSystem live;
    live.use_live(false);
    for (int i = 0; i < 3; ++i) {
      live.run_audio_pass(step);
      EXPECT_LE(live.last_pass_output().size(), most);
    }
  }
  // A step of 10 s is still mixed whole and sample-exact.
  AudioSystem sys;
  const FrameRate r = frame_rate_of_step(10.0);
  sys.use_fixed_step(r.num, r.den);
  sys.run_audio_pass(10.0);
  // 480000 frames are 10 s at 48 kHz, so lowering kMaxFrameSeconds below 10 breaks this
  // expectation.
  EXPECT_EQ(sys.last_pass_output().size(), 2u * 480000);
}

TEST(FrameSampleClock, ACountOfZeroFramesASecondNeverDivides) {
  for (std::int64_t num : {0, -5}) {
    FrameSampleClock clock(48000, num, 1);
    EXPECT_LE(clock.next_frame(), static_cast<std::size_t>(48000 * kMaxFrameSeconds));
  }
  FrameSampleClock zero_den(48000, 30, 0);
  EXPECT_LE(zero_den.next_frame(), static_cast<std::size_t>(48000 * kMaxFrameSeconds));
  ElapsedSampleClock elapsed(48000);
  // The three calls share one clock: the exact 24000 at the end shows that neither NaN nor the
  // capped 1e308 leaves a remainder behind.
  EXPECT_EQ(elapsed.advance(std::nan("")), 0u);
  EXPECT_EQ(elapsed.advance(1e308), static_cast<std::size_t>(48000 * kMaxFrameSeconds));
  EXPECT_EQ(elapsed.advance(0.5), 24000u);
}

TEST(AudioSystem, LiveWithoutASoundDeviceIsNotAnError) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // Must exist before use_live(), whose message it has to catch.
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
  // Ten passes of 0.02 s are 9600 samples; the tolerance is one sample, so rounding per pass must
  // not add up.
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
  // The tap runs on the device's thread while this one reads the count, hence the atomic.
  m.set_tap(s, [&](const float*, std::size_t frames, int) { tapped += static_cast<long>(frames); });
  m.play(s);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Removal must come before `tapped` goes out of scope: it is declared after `sys` and so
  // destroyed first, while the lambda holds a reference to it.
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
  // Puts the default format back, since the system is shared by the whole process and later tests
  // would otherwise meet 44100 Hz mono.
  reset_audio_system();
  EXPECT_EQ(audio_system().format(), (OutputFormat{48000, 2}));
}

}  // namespace
}  // namespace kestrava::audio
