// Rendering and encoding overlap (the caller converts and hands on frame n + 1 while frame n
// encodes), yet the file is the one a strictly serial recording writes, byte for byte, whatever the
// number of conversion threads. One encoder thread: with several, x264's rate control under the
// peak-rate limit reads the sizes of frames still in flight, and its output varies from run to run
// whatever the pacing (the ffmpeg command's does too).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "media_probe.h"
#include "platform/recorder.h"
#include "synthetic_scene.h"

namespace kestrava::recorder {
namespace {

using namespace testing;

constexpr int kWidth = 360, kHeight = 640, kFps = 30, kRate = 48000, kChannels = 2, kFrames = 75;

// The sliding square over grain that changes every frame, so that every frame costs the encoder.
void draw_frame(std::vector<std::uint8_t>& rgba, int n) {
  draw_scene(rgba, kWidth, kHeight, n % 30);
  std::mt19937 rng(static_cast<unsigned>(n));
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>(std::min<unsigned>(255, rgba[i + c] + static_cast<unsigned>(rng() % 24)));
}

enum class Pace { serial, overlapped };

std::string record(const std::string& path, Pace pace, int conversion_threads) {
  auto clock = create_fixed_step_clock(kFps);
  RecorderSettings s{kWidth, kHeight, kFps, kRate, kChannels, 2'000'000, 1, path};
  s.encoder_threads = 1;
  s.conversion_threads = conversion_threads;
  auto recorder = create_mp4_recorder(s);
  auto camera = create_camera_input(recorder, clock);
  auto audio = create_audio_input(recorder, clock);
  std::vector<std::uint8_t> picture;
  for (int n = 0; n < kFrames; ++n) {
    audio->push_samples(tone_block(n, kRate, kChannels, kFps));
    draw_frame(picture, n);
    camera->push_frame(picture.data(), kWidth, kHeight, kWidth * 4);
    clock->tick();
    if (pace == Pace::serial) {
      // The next frame is drawn only once this one has gone to the encoder.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (recorder->frames_encoded() < n + 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      EXPECT_EQ(recorder->frames_encoded(), n + 1);
    }
  }
  audio->dispose();
  camera->dispose();
  EXPECT_EQ(recorder->frames_dropped(), 0);
  auto job = recorder->finish_writing();
  job->wait();
  EXPECT_TRUE(job->succeeded()) << job->error();
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RecorderOverlap, OverlappedRecordingWritesTheSerialFileByteForByte) {
  TempFolder folder;
  const std::string serial = record(folder.file("serial.mp4"), Pace::serial, 1);
  ASSERT_GT(serial.size(), 10'000u);
  for (int threads : {1, 3}) {
    const std::string overlapped = record(folder.file("overlapped.mp4"), Pace::overlapped, threads);
    EXPECT_EQ(overlapped.size(), serial.size()) << threads << " conversion threads";
    EXPECT_TRUE(overlapped == serial) << threads << " conversion threads: the files differ";
  }
  const nlohmann::json probed = probe(folder.file("overlapped.mp4"));
  const nlohmann::json* v = stream_of_type(probed, "video");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)["nb_read_frames"], std::to_string(kFrames));
}

}  // namespace
}  // namespace kestrava::recorder
