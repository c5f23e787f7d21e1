/*
 * Pulls blocks of interleaved samples out of a Mixer by hand and compares them with values worked
 * out from the clips, and checks the FrameSampleClock that sizes the blocks of fixed-step runs. A
 * typical test creates a source, gives it a clip, plays it and mixes. Mixing is what moves time on
 * here, so the order of control calls and mixes decides which frame is expected next. Ramp clips
 * reveal the position, constant clips reveal which sounds are summed. Positions carry over between
 * the assertions of a test, so adding or removing a mix shifts the numbers after it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "common/log.h"
#include "engine/audio/frame_sample_clock.h"
#include "engine/audio/mixer.h"
#include "tests/audio/audio_fixtures.h"

namespace kestrava::audio {
namespace {

using test::generated_clip;

// A one-second ramp: the sample value tells which frame of the clip played.
ClipDataRef ramp_clip() {
  // Frame 16000 reads 1/3 and the last frame 47999/48000, so a wrap shows as a drop to 0.
  return generated_clip(48000, [](std::int64_t i) { return static_cast<float>(i) / 48000.0f; });
}
ClipDataRef constant_clip(float value, std::int64_t frames) {
  return generated_clip(frames, [=](std::int64_t) { return value; });
}

// Two floats per frame, as a default Mixer puts out stereo: frame f, channel c is at out[2 * f +
// c]. Tests also call it just to let time pass.
std::vector<float> mix_frames(Mixer& m, std::size_t frames) {
  std::vector<float> out(frames * 2);
  m.mix(out.data(), frames, true);
  return out;
}

TEST(FrameSampleClock, IsSampleExactOverAnyLength) {
  struct Case {
    int rate;
    std::int64_t num, den;
    std::int64_t frames;
    std::int64_t total;  // round(frames x rate x den / num)
  };
  const Case cases[] = {
      {48000, 30, 1, 18000, 28'800'000},       // 10 minutes at 30 fps
      {44100, 30, 1, 18000, 26'460'000},
      {48000, 30000, 1001, 17982, 28'799'971},  // 29.97 fps, about 10 minutes
      {48000, 60, 1, 7, 5600},
      {44100, 24, 1, 5, 9188},                 // 9187.5 rounds up
  };
  for (const Case& c : cases) {
    FrameSampleClock clock(c.rate, c.num, c.den);
    std::int64_t sum = 0;
    std::size_t lo = SIZE_MAX, hi = 0;
    for (std::int64_t i = 0; i < c.frames; ++i) {
      const std::size_t n = clock.next_frame();
      lo = std::min(lo, n);
      hi = std::max(hi, n);
      sum += static_cast<std::int64_t>(n);
      // Compared after each frame, so drift that cancels out by the end still fails.
      ASSERT_EQ(sum, clock.total_after(i + 1));
    }
    EXPECT_EQ(sum, c.total) << c.rate << " at " << c.num << "/" << c.den;
    // 44100 / 24 = 1837.5, for example, has to come out as a mix of 1837 and 1838.
    EXPECT_LE(hi - lo, 1u) << "frames differ by at most one sample";
  }
  FrameSampleClock clock(48000, 30);
  EXPECT_EQ(clock.next_frame(), 1600u);
}

// 18000 blocks of 1600 frames make 28,800,000, or 600 laps of the 48000-frame ramp. As 1600
// divides 48000, a lap is exactly 30 blocks and the seam falls between two blocks, never inside
// one.
TEST(Mixer, TenMinutesOfFixedStepFramesPlayEverySampleOnce) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, ramp_clip());
  m.set_loop(s, true);
  m.play(s);
  FrameSampleClock clock(48000, 30);
  std::vector<float> out(2 * 1600);
  std::int64_t played = 0;
  for (int frame = 0; frame < 18000; ++frame) {
    const std::size_t n = clock.next_frame();
    ASSERT_EQ(n, 1600u);
    m.mix(out.data(), n, true);
    // First and last sample of the frame continue the ramp with no gap or repeat.
    ASSERT_FLOAT_EQ(out[0], static_cast<float>(played % 48000) / 48000.0f) << "frame " << frame;
    // The + 1 picks channel 1 of the last frame, so both channels get checked.
    ASSERT_FLOAT_EQ(out[2 * (n - 1) + 1], static_cast<float>((played + 1599) % 48000) / 48000.0f);
    played += static_cast<std::int64_t>(n);
  }
  EXPECT_EQ(played, 28'800'000);
  EXPECT_NEAR(m.time(s), 0.0, 1e-9) << "600 whole loops of a one-second clip";
}

TEST(Mixer, PauseAndResumeKeepThePosition) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, ramp_clip());
  m.play(s);
  for (int i = 0; i < 10; ++i) mix_frames(m, 1600);
  // Ten blocks of 1600 frames.
  EXPECT_DOUBLE_EQ(m.time(s), 16000.0 / 48000);
  m.pause(s);
  EXPECT_FALSE(m.is_playing(s));
  EXPECT_TRUE(m.is_paused(s));
  for (int i = 0; i < 5; ++i) {
    const auto out = mix_frames(m, 1600);
    EXPECT_EQ(out, std::vector<float>(3200, 0.0f)) << "silent while paused";
  }
  EXPECT_DOUBLE_EQ(m.time(s), 16000.0 / 48000);

  m.unpause(s);
  EXPECT_TRUE(m.is_playing(s));
  EXPECT_FLOAT_EQ(mix_frames(m, 1600)[0], 16000.0f / 48000) << "continues with the next sample";

  // play() on a paused source resumes as well (the preview's resume plays the source).
  m.pause(s);
  m.play(s);
  // The block mixed after unpause() moved the position from 16000 to 17600.
  EXPECT_FLOAT_EQ(mix_frames(m, 1600)[0], 17600.0f / 48000);

  // play() on a playing source starts it over; stop() goes back to 0.
  m.play(s);
  EXPECT_FLOAT_EQ(mix_frames(m, 1600)[0], 0.0f);
  m.stop(s);
  EXPECT_FALSE(m.is_playing(s));
  EXPECT_DOUBLE_EQ(m.time(s), 0.0);
  EXPECT_EQ(mix_frames(m, 16), std::vector<float>(32, 0.0f));
  // 0.5 s is frame 24000, where the ramp reads 0.5, so on this clip seconds and sample values are
  // the same number.
  m.set_time(s, 0.5);
  EXPECT_DOUBLE_EQ(m.time(s), 0.5);
  m.play(s);
  EXPECT_FLOAT_EQ(mix_frames(m, 16)[0], 0.5f) << "a stopped source starts at the time set";
  m.set_time(s, 0.25);
  EXPECT_FLOAT_EQ(mix_frames(m, 16)[0], 0.25f) << "and a playing one jumps there";
}

TEST(Mixer, TimesOutsideTheClipLandOnItsEnds) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, ramp_clip());
  struct Case {
    double seconds, lands_at;
  };
  // The clip lasts 1.0 s. 2e14 s would still fit a 64-bit integer, but times 48000 it is 9.6e18,
  // above the limit of about 9.22e18, so the time has to be limited before it becomes a frame
  // number. HUGE_VAL covers infinity.
  for (const Case c : {Case{1e300, 1.0}, Case{HUGE_VAL, 1.0}, Case{2e14, 1.0}, Case{-1e300, 0.0}, Case{-HUGE_VAL, 0.0},
                       Case{0.5, 0.5}}) {
    SCOPED_TRACE(c.seconds);
    m.set_time(s, c.seconds);
    EXPECT_DOUBLE_EQ(m.time(s), c.lands_at);
  }
}

// The clip ends inside the block: frame 999 is its last, frame 1000 is already silent. The time
// then reads 0 and not the clip's length.
TEST(Mixer, AClipThatEndsStopsItsSource) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, constant_clip(0.5f, 1000));
  m.play(s);
  const auto out = mix_frames(m, 1600);
  EXPECT_FLOAT_EQ(out[2 * 999], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * 1000], 0.0f);
  EXPECT_FALSE(m.is_playing(s));
  EXPECT_DOUBLE_EQ(m.time(s), 0.0);
}

TEST(Mixer, PlayOnceLayersOverWhatPlays) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, constant_clip(0.25f, 48000));
  m.play(s);
  m.play_once(s, constant_clip(0.5f, 800));
  m.play_once(s, constant_clip(0.125f, 400), 0.5f);
  auto out = mix_frames(m, 1600);
  // The third sound adds 0.125 x its gain of 0.5 = 0.0625. By frame 500 it is over (400 frames),
  // which leaves 0.25 + 0.5.
  EXPECT_FLOAT_EQ(out[0], 0.25f + 0.5f + 0.0625f);
  EXPECT_FLOAT_EQ(out[2 * 500], 0.75f);
  EXPECT_FLOAT_EQ(out[2 * 900], 0.25f) << "the play-once sounds end, the clip goes on";
  EXPECT_TRUE(m.is_playing(s));
  EXPECT_DOUBLE_EQ(m.time(s), 1600.0 / 48000) << "play-once leaves the clip's time alone";

  // On a silent source a play-once sound plays by itself and the source stops after it.
  const SourceId t = m.create_source();
  m.play_once(t, constant_clip(0.5f, 100));
  EXPECT_TRUE(m.is_playing(t));
  // Silences the first source, so that the next block holds nothing but t's sound.
  m.stop(s);
  out = mix_frames(m, 200);
  EXPECT_FLOAT_EQ(out[2 * 99], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * 100], 0.0f);
  EXPECT_FALSE(m.is_playing(t));

  // stop() ends play-once sounds too.
  m.play_once(t, constant_clip(0.5f, 1000));
  m.stop(t);
  EXPECT_EQ(mix_frames(m, 10), std::vector<float>(20, 0.0f));
}

TEST(Mixer, VolumeMuteAndSeveralSources) {
  Mixer m;
  const SourceId a = m.create_source(), b = m.create_source();
  m.set_clip(a, constant_clip(0.5f, 48000));
  m.set_clip(b, constant_clip(0.25f, 48000));
  m.play(a);
  m.play(b);
  EXPECT_FLOAT_EQ(mix_frames(m, 4)[0], 0.75f);
  m.set_volume(a, 0.5f);
  // 0.5 x 0.5 + 0.25. Without the clamp below, b alone would give 0.25 x 7 = 1.75.
  EXPECT_FLOAT_EQ(mix_frames(m, 4)[0], 0.5f);
  m.set_volume(b, 7.0f);  // clamped to 1
  EXPECT_FLOAT_EQ(mix_frames(m, 4)[0], 0.5f);
  m.set_mute(b, true);
  EXPECT_FLOAT_EQ(mix_frames(m, 4)[0], 0.25f);
  EXPECT_TRUE(m.is_playing(b)) << "a muted source plays on silently";
  // Four mixes of 4 frames so far, the muted one included.
  EXPECT_DOUBLE_EQ(m.time(b), 16.0 / 48000);
  m.set_mute(b, false);
  m.destroy_source(a);
  EXPECT_FLOAT_EQ(mix_frames(m, 4)[0], 0.25f);
  EXPECT_FALSE(m.is_playing(a));
  // Nothing to assert: the test passes if the call returns without harm.
  m.play(12345);  // unknown sources are ignored
}

TEST(Mixer, ChangingTheClipStopsTheOldOne) {
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, constant_clip(0.5f, 48000));
  m.play(s);
  mix_frames(m, 100);
  m.set_clip(s, constant_clip(0.25f, 48000));
  EXPECT_FALSE(m.is_playing(s));
  m.play(s);
  EXPECT_FLOAT_EQ(mix_frames(m, 4)[0], 0.25f);
  // The new clip starts from its beginning: 4 frames, not the 100 of the old clip plus 4.
  EXPECT_DOUBLE_EQ(m.time(s), 4.0 / 48000);
  Mixer empty;
  const SourceId e = empty.create_source();
  empty.play(e);
  EXPECT_FALSE(empty.is_playing(e)) << "no clip, nothing to play";
}

// The other source sounds during all the runs, so a tap on the mixed output would show in
// tapped[0], which has to be 0. The song's 2000 frames start at tapped frame 100 and end inside
// the third run, at frame 2099.
TEST(Mixer, TheTapGetsOnlyItsSourcesSamplesEveryRun) {
  Mixer m;
  const SourceId song = m.create_source(), other = m.create_source();
  m.set_clip(song, constant_clip(0.5f, 2000));
  m.set_clip(other, constant_clip(0.25f, 48000));
  m.play(other);
  std::vector<float> tapped;
  std::vector<std::size_t> runs;
  // Holds references to the two vectors, which must outlive any mix made while the tap is set.
  m.set_tap(song, [&](const float* s, std::size_t frames, int channels) {
    EXPECT_EQ(channels, 2);
    tapped.insert(tapped.end(), s, s + frames * 2);
    runs.push_back(frames);
  });
  mix_frames(m, 100);  // the song does not play yet: silence
  m.play(song);
  m.set_volume(song, 0.5f);
  mix_frames(m, 1600);
  mix_frames(m, 1600);
  ASSERT_EQ(runs, (std::vector<std::size_t>{100, 1600, 1600}));
  EXPECT_FLOAT_EQ(tapped[0], 0.0f);
  EXPECT_FLOAT_EQ(tapped[2 * 100], 0.25f) << "after the source's volume";
  EXPECT_FLOAT_EQ(tapped[2 * (100 + 1999)], 0.25f);
  EXPECT_FLOAT_EQ(tapped[2 * (100 + 2000)], 0.0f) << "the song ended";
  // An empty function takes the tap off, so the run count stays at 3.
  m.set_tap(song, {});
  mix_frames(m, 10);
  EXPECT_EQ(runs.size(), 3u);
}

TEST(Mixer, StreamedClipsPlayLikeResidentOnes) {
  const auto path = test::make_tone_file("tone.m4a", "-c:a aac -b:a 128k");
  const auto resident = load_clip(AudioOrigin::file(path.string()), {});
  const auto streamed = load_clip(AudioOrigin::file(path.string()), {}, ClipLoadOptions{0.5});
  // Without these two checks the test could end up comparing two clips of the same kind.
  ASSERT_TRUE(resident->resident);
  ASSERT_FALSE(streamed->resident);
  Mixer a, b;
  const SourceId sa = a.create_source(), sb = b.create_source();
  a.set_clip(sa, resident);
  b.set_clip(sb, streamed);
  a.play(sa);
  b.play(sb);
  for (int frame = 0; frame < 70; ++frame) {  // past the end
    // Compares whole blocks for exact equality; two mixers keep the sources from being summed.
    ASSERT_EQ(mix_frames(a, 1600), mix_frames(b, 1600)) << "frame " << frame;
  }
  EXPECT_FALSE(b.is_playing(sb));
  // Looping a streamed clip repeats it without a gap in fixed-step runs.
  b.set_loop(sb, true);
  b.play(sb);
  std::vector<float> all;
  for (int frame = 0; frame < 130; ++frame) {
    auto out = mix_frames(b, 1600);
    all.insert(all.end(), out.begin(), out.end());
  }
  // Counts floats, not frames. The second lap is compared with the resident samples, and the odd
  // step of 97 visits both channels in turn.
  const std::size_t len = resident->samples.size();
  ASSERT_GT(all.size(), 2 * len);
  for (std::size_t i = 0; i < len; i += 97) ASSERT_EQ(all[len + i], resident->samples[i]);
}

// The spectrum read ahead of the mix is, bit for bit, the spectrum of what the next mixing runs
// play: channel 0 only, each sound at its volume, played-once sounds at their gain, a looping clip
// across its end, a streamed clip, for stereo and mono output, and for windows that lie wholly
// ahead or partly in what was mixed (odd lengths too).
TEST(Mixer, TheSpectrumReadAheadIsTheSpectrumOfWhatPlaysNext) {
  const auto path = test::make_tone_file("ahead.m4a", "-c:a aac -b:a 128k", 90);
  for (const int channels : {2, 1}) {
    const OutputFormat format{48000, channels};
    // Channel 1 differs from channel 0, so reading the wrong channel shows.
    auto two_channels = [&](std::int64_t frames, double hz, float amp) {
      std::vector<float> s(static_cast<std::size_t>(frames * channels));
      for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
          s[static_cast<std::size_t>(i * channels + c)] =
              amp * static_cast<float>(std::sin(2 * M_PI * hz * (c + 1) * static_cast<double>(i) / 48000));
      return make_clip(std::move(s), format);
    };
    // After the 4000 frames mixed first, the looping clip's next seam is at 2 x 2221 = 4442, so
    // each offset here reaches past it.
    for (const std::int64_t offset : {std::int64_t{3392}, std::int64_t{1027}, std::int64_t{700}, std::int64_t{5001}}) {
      SCOPED_TRACE("channels " + std::to_string(channels) + ", offset " + std::to_string(offset));
      Mixer m(format);
      const SourceId song = m.create_source(), loop = m.create_source(), streamed = m.create_source();
      m.set_clip(song, two_channels(48000, 70, 0.8f));
      m.set_volume(song, 0.6f);
      m.play(song);
      m.play_once(song, two_channels(2500, 120, 0.5f), 0.7f);
      m.set_clip(loop, two_channels(2221, 55, 0.3f));  // laps of an odd length
      m.set_loop(loop, true);
      m.play(loop);
      m.set_clip(streamed, load_clip(AudioOrigin::file(path.string()), format, ClipLoadOptions{0.5}));
      m.set_volume(streamed, 0.9f);
      m.play(streamed);
      std::vector<float> out(4000 * static_cast<std::size_t>(channels));
      m.mix(out.data(), 4000, true);
      std::array<float, SpectrumAnalyzer::kBands> ahead{}, played{};
      // Read before the mixing below: if looking ahead moved the sources on, the spectrum played
      // later would no longer match.
      m.output_spectrum_at(ahead.data(), offset, true);
      // Mixes exactly `offset` frames, the last block being the remainder: 3392 goes as 1600, 1600
      // and 192.
      for (std::int64_t left = offset; left > 0; left -= 1600) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, 1600));
        m.mix(out.data(), n, true);
      }
      m.output_spectrum(played.data());
      // Keeps two empty spectra from passing as equal.
      EXPECT_GT(played[0], 0.05f);
      for (std::size_t b = 0; b < played.size(); ++b) ASSERT_EQ(ahead[b], played[b]) << "band " << b;
    }
  }
}

// Laps after the first start at the loop start; with a crossfade each lap's last frames cross
// with equal power into the next lap's first ones, streamed or not. The expected output is built
// from the clip's own samples: a lap runs from the loop start up to `fade` frames before the end.
TEST(Mixer, LoopingLapsStartAtTheLoopStartAndCrossAtTheSeam) {
  const auto tone = test::make_tone_file("lap.flac", "-c:a flac", 440, 1.0);
  const auto tone_resident = load_clip(AudioOrigin::file(tone.string()), {});
  struct Case {
    const char* what;
    ClipDataRef clip, reference;
    double start, crossfade;
    // 0.08 s is 3840 frames. The overlap is held to half a lap: from frame 40000 a lap has 8000
    // frames, so 0.5 s (24000 frames) comes down to 4000.
    std::int64_t fade;  // the overlap in frames it comes to
  } cases[] = {
      {"a plain seam at the loop start", ramp_clip(), ramp_clip(), 0.25, 0, 0},
      {"a crossfade", ramp_clip(), ramp_clip(), 0.25, 0.08, 3840},
      {"a crossfade longer than half a lap", ramp_clip(), ramp_clip(), 40000.0 / 48000, 0.5, 4000},
      {"a streamed song", load_clip(AudioOrigin::file(tone.string()), {}, ClipLoadOptions{0.2}), tone_resident, 0.1, 0.05,
       2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.clip->frames, c.reference->frames);
    Mixer m;
    const SourceId s = m.create_source();
    m.set_clip(s, c.clip);
    m.set_loop(s, true);
    m.set_loop_seam(s, c.start, c.crossfade);
    m.play(s);
    std::vector<float> out;
    for (int run = 0; run < 100; ++run) {
      auto block = mix_frames(m, 1600);
      out.insert(out.end(), block.begin(), block.end());
    }
    const std::int64_t length = c.reference->frames, start = std::llround(c.start * 48000), fade = c.fade;
    auto r = [&](std::int64_t i) { return static_cast<double>(c.reference->samples[static_cast<std::size_t>(i) * 2]); };
    auto expected = [&](std::int64_t t) {
      // The first lap plays from frame 0 and is plain until its overlap begins.
      if (t < length - fade) return r(t);
      // k is the place within a lap, counted from the start of the overlap. With start 12000 and
      // fade 3840, laps begin at output frame 44160 and repeat each 32160 frames.
      const std::int64_t k = (t - (length - fade)) % (length - fade - start);
      // With no fade this catches each k, so the division by `fade` below is not reached.
      if (k >= fade) return r(start + k);
      // Half a frame in, so x stays strictly between 0 and 1. The squares of the two gains add up
      // to 1, which is what equal power means.
      const double x = (static_cast<double>(k) + 0.5) / static_cast<double>(fade);
      return r(length - fade + k) * std::cos(x * M_PI / 2) + r(start + k) * std::sin(x * M_PI / 2);
    };
    int wrong = 0;
    // Gives up after five wrong frames, so a broken seam does not flood the report.
    for (std::int64_t t = 0; t < static_cast<std::int64_t>(out.size() / 2) && wrong < 5; ++t)
      if (std::abs(out[static_cast<std::size_t>(t) * 2] - expected(t)) > 1e-5) {
        ADD_FAILURE() << "frame " << t << ": " << out[static_cast<std::size_t>(t) * 2] << ", wanted " << expected(t);
        ++wrong;
      }
    EXPECT_TRUE(m.is_playing(s));
  }
}

TEST(Mixer, ASongWhoseFileVanishesStopsAndSaysWhy) {
  const auto src = test::make_tone_file("long.opus", "-c:a libopus -b:a 64k", 330, 6.0, 48000, 2);
  const auto copy = test::fixture_dir() / "vanishing.opus";
  std::filesystem::copy_file(src, copy, std::filesystem::copy_options::overwrite_existing);
  const auto clip = load_clip(AudioOrigin::file(copy.string()), {}, ClipLoadOptions{1.0});
  ASSERT_FALSE(clip->resident);
  // Removed after loading but before the first mix, so the samples that are not resident can no
  // longer be read.
  std::filesystem::remove(copy);
  LogCapture log;
  Mixer m;
  const SourceId s = m.create_source();
  m.set_clip(s, clip);
  // Looping is the hard case: a failed read taken for the clip's end would start it over again and
  // again.
  m.set_loop(s, true);
  m.play(s);
  EXPECT_EQ(mix_frames(m, 1600), std::vector<float>(3200, 0.0f));
  EXPECT_FALSE(m.is_playing(s)) << "no endless retry of a file that is gone";
  EXPECT_TRUE(log.contains("vanishing.opus: no such file")) << (log.lines().empty() ? "" : log.lines()[0]);
}

}  // namespace
}  // namespace kestrava::audio
