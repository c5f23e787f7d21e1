/*
 * Reads files through an AudioStream and compares the samples with decode_all() of the same
 * origin. A waiting read comes up short only at the end or on failure, which ended() and error()
 * then report. A read without waiting may come up short at other times, so its caller adds up the
 * counts. seek() can be used in mid-stream or after the end, and reading goes on from there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_stream.h"
#include "tests/audio/audio_fixtures.h"

namespace kestrava::audio {
namespace {

TEST(Stream, GivesTheSameSamplesAsAWholeDecodeInABoundedRing) {
  const auto path = test::make_tone_file("long.opus", "-c:a libopus -b:a 64k", 330, 6.0, 48000, 2);
  const auto all = decode_all(AudioOrigin::file(path.string()), {});
  // The ring holds 8192 frames, about five runs, so a song of this length passes through it only
  // if space is reused as it is read.
  AudioStream stream(AudioOrigin::file(path.string()), {}, 0, 8192);
  EXPECT_EQ(stream.capacity_frames(), 8192u);
  std::vector<float> got;
  std::vector<float> run(2 * 1600);
  for (;;) {
    const std::size_t n = stream.read(run.data(), 1600, true);
    got.insert(got.end(), run.begin(), run.begin() + static_cast<long>(2 * n));
    if (n < 1600) break;
  }
  EXPECT_TRUE(stream.ended());
  EXPECT_EQ(stream.error(), "");
  EXPECT_EQ(got, all);
  EXPECT_EQ(stream.position(), static_cast<std::int64_t>(all.size() / 2));
}

TEST(Stream, SeeksWhileRunningAndAfterTheEnd) {
  const auto path = test::make_tone_file("tone.wav", "-c:a pcm_s16le");
  const auto all = decode_all(AudioOrigin::file(path.string()), {});
  AudioStream stream(AudioOrigin::file(path.string()), {}, 24000);
  std::vector<float> run(2 * 100);
  ASSERT_EQ(stream.read(run.data(), 100, true), 100u);
  // Near, not equal: after a seek the samples may differ slightly from a decode that ran from the
  // start.
  EXPECT_NEAR(run[0], all[2 * 24000], 2e-3);
  stream.seek(72000);
  EXPECT_EQ(stream.position(), 72000);
  ASSERT_EQ(stream.read(run.data(), 100, true), 100u);
  EXPECT_NEAR(run[2 * 10], all[2 * 72010], 2e-3);
  while (stream.read(run.data(), 100, true) == 100) {
  }
  EXPECT_TRUE(stream.ended());
  stream.seek(0);
  // The seek itself clears the ended state, before another read.
  EXPECT_FALSE(stream.ended());
  ASSERT_EQ(stream.read(run.data(), 100, true), 100u);
  EXPECT_NEAR(run[2 * 50], all[2 * 50], 2e-3);
}

TEST(Stream, AnOriginThatFailsEndsWithItsError) {
  AudioStream stream(AudioOrigin::file((test::fixture_dir() / "nothing-here.flac").string()), {});
  std::vector<float> run(2 * 64);
  EXPECT_EQ(stream.read(run.data(), 64, true), 0u);
  EXPECT_TRUE(stream.ended());
  EXPECT_NE(stream.error().find("no such file"), std::string::npos);
}

TEST(Stream, ReadsWithoutWaitingNeverBlock) {
  const auto path = test::make_tone_file("tone.flac", "-c:a flac", 440, 2.0, 96000, 2);
  AudioStream stream(AudioOrigin::file(path.string()), {});
  std::vector<float> run(2 * 512);
  std::size_t total = 0;
  // The deadline turns a stream that stalls into a failed count instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (total < 96000 && std::chrono::steady_clock::now() < deadline) {
    const auto before = std::chrono::steady_clock::now();
    total += stream.read(run.data(), 512, false);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Two seconds at the 48 kHz output rate make 96000 frames.
  EXPECT_EQ(total, 96000u) << "everything arrives in the end";
}

}  // namespace
}  // namespace kestrava::audio
