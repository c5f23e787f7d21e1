// How frames and samples land on the timeline: live timing drops and repeats frames to hold the
// rate, gaps in audio become silence, disposed inputs deliver nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "media_probe.h"
#include "platform/recorder.h"
#include "synthetic_scene.h"

namespace kestrava::recorder {
namespace {

using namespace testing;

constexpr int kW = 64, kH = 64, kFps = 30, kRate = 48000;

// A clock whose time the test sets. It claims to be fixed-step so that inputs wait for the encoder
// instead of dropping frames when the queue is full, which keeps the outcome deterministic.
class SetClock final : public RecordingClock {
 public:
  std::int64_t timestamp_ns() override { return now_ns; }
  bool is_fixed_step() const override { return true; }
  std::atomic<std::int64_t> now_ns{0};
};

RecorderSettings small_settings(const std::string& path, int channels = 1) {
  RecorderSettings s;
  s.width = kW;
  s.height = kH;
  s.frame_rate = kFps;
  s.sample_rate = channels > 0 ? kRate : 0;
  s.channel_count = channels;
  s.video_bit_rate = 200'000;
  s.output_path = path;
  s.encoder_threads = 1;  // tiny pictures: more threads only cost start-up time
  return s;
}

std::vector<std::uint8_t> grey(std::uint8_t level) { return std::vector<std::uint8_t>(kW * kH * 4, level); }

double stream_duration(const nlohmann::json& probed, const std::string& type) {
  const nlohmann::json* s = stream_of_type(probed, type);
  return s ? std::stod((*s)["duration"].get<std::string>()) : -1.0;
}

TEST(RecorderTiming, FramesAreDroppedWhenEarlyAndRepeatedOverGaps) {
  TempFolder folder;
  auto clock = std::make_shared<SetClock>();
  auto recorder = create_mp4_recorder(small_settings(folder.file("live.mp4"), 0));
  auto camera = create_camera_input(recorder, clock);
  const std::vector<std::uint8_t> frame = grey(128);
  // Slots: 0, 0 (dropped), 1, 4 (2 and 3 repeat frame 1), 5.
  for (std::int64_t ms : {0, 10, 33, 134, 166}) {
    clock->now_ns = ms * 1'000'000;
    camera->push_frame(frame.data(), kW, kH, kW * 4);
  }
  camera->dispose();
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ(recorder->frames_dropped(), 1);
  EXPECT_EQ(recorder->frames_encoded(), 6);
  const nlohmann::json probed = probe(job->result().value_or(""));
  EXPECT_EQ((*stream_of_type(probed, "video"))["nb_read_frames"], "6");
  EXPECT_EQ(stream_of_type(probed, "audio"), nullptr);
  EXPECT_NEAR(stream_duration(probed, "video"), 6.0 / kFps, 1e-3);
}

TEST(RecorderTiming, LiveOverloadDropsFramesButHoldsTheRate) {
  // A live producer never waits: frames that find the queue full are dropped, and the encoder
  // repeats the previous frame over the hole, so the video still has one frame per slot.
  TempFolder folder;
  RecorderSettings s = small_settings(folder.file("overload.mp4"), 0);
  s.width = 720;
  s.height = 1280;
  s.video_bit_rate = 5'909'760;
  auto recorder = create_mp4_recorder(s);
  std::vector<std::uint8_t> picture;
  const int frames = 60;
  for (int n = 0; n < frames; ++n) {
    draw_scene(picture, 720, 1280, n % 40);
    const bool last = n == frames - 1;  // the last one waits, so the video surely reaches it
    recorder->commit_frame(picture.data(), 720, 1280, 720 * 4, n * 1'000'000'000LL / kFps, last);
  }
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ(recorder->frames_encoded(), frames);
  EXPECT_EQ((*stream_of_type(probe(job->result().value_or("")), "video"))["nb_read_frames"], std::to_string(frames));
}

TEST(RecorderTiming, AFirstLiveFrameAfterTheStartCoversTheStart) {
  TempFolder folder;
  auto clock = std::make_shared<SetClock>();
  auto recorder = create_mp4_recorder(small_settings(folder.file("late.mp4"), 0));
  const std::vector<std::uint8_t> frame = grey(60);
  clock->now_ns = 100'000'000;  // slot 3
  create_camera_input(recorder, clock)->push_frame(frame.data(), kW, kH, kW * 4);
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ((*stream_of_type(probe(job->result().value_or("")), "video"))["nb_read_frames"], "4");
}

TEST(RecorderTiming, AnAudioGapIsFilledWithSilence) {
  TempFolder folder;
  auto clock = create_fixed_step_clock(kFps);
  auto recorder = create_mp4_recorder(small_settings(folder.file("gap.mp4"), 1));
  auto audio = create_audio_input(recorder, clock);
  auto camera = create_camera_input(recorder, clock);
  const std::vector<std::uint8_t> frame = grey(90);
  for (int n = 0; n < 60; ++n) {
    // Sound only in the first and the last ten frames; nothing in between.
    if (n < 10 || n >= 50) audio->push_samples(tone_block(n, kRate, 1, kFps));
    camera->push_frame(frame.data(), kW, kH, kW * 4);
    clock->tick();
  }
  audio->dispose();
  camera->dispose();
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  const nlohmann::json probed = probe(job->result().value_or(""));
  EXPECT_NEAR(stream_duration(probed, "audio"), 2.0, 1.0 / kFps);
  EXPECT_NEAR(stream_duration(probed, "video"), 2.0, 1.0 / kFps);
  // Tone in a third of the time: 10*log10(1/3) below the tone's -9 dB.
  EXPECT_NEAR(mean_volume_db(job->result().value_or("")), -9.0 - 4.8, 1.5);
}

TEST(RecorderTiming, DisposedInputsDeliverNothing) {
  TempFolder folder;
  auto clock = create_fixed_step_clock(kFps);
  auto recorder = create_mp4_recorder(small_settings(folder.file("disposed.mp4"), 1));
  auto audio = create_audio_input(recorder, clock);
  auto camera = create_camera_input(recorder, clock);
  const std::vector<std::uint8_t> frame = grey(200);
  for (int n = 0; n < 20; ++n) {
    if (n == 10) {
      audio->dispose();
      camera->dispose();
      camera->dispose();  // twice is harmless
    }
    audio->push_samples(tone_block(n, kRate, 1, kFps));
    camera->push_frame(frame.data(), kW, kH, kW * 4);
    clock->tick();
  }
  auto job = recorder->finish_writing();
  EXPECT_EQ(recorder->finish_writing(), job);  // one finish, one job
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ(recorder->frames_encoded(), 10);
  const nlohmann::json probed = probe(job->result().value_or(""));
  EXPECT_EQ((*stream_of_type(probed, "video"))["nb_read_frames"], "10");
  EXPECT_NEAR(stream_duration(probed, "audio"), 10.0 / kFps, 1.0 / kFps);
  // After finishing, the recorder takes nothing more.
  EXPECT_FALSE(recorder->commit_frame(frame.data(), kW, kH, kW * 4, 1'000'000'000, true));
}

// Ending with the video: a sound that runs past the last frame is cut there, one that stops short
// is padded with silence; either way the closing fade ends in silence at the last frame.
TEST(RecorderTiming, TheSoundEndsWithTheVideoAndFadesOut) {
  struct Case {
    int audio_frames;  // frames' worth of tone pushed, against 30 video frames
    const char* what;
  } cases[] = {{45, "a longer sound is cut"}, {30, "an equal one"}, {24, "a shorter one is padded"}};
  for (const Case& c : cases) {
    TempFolder folder;
    auto clock = create_fixed_step_clock(kFps);
    RecorderSettings settings = small_settings(folder.file("faded.mp4"), 1);
    settings.audio_ends_with_video = true;
    settings.audio_fade_out_seconds = 0.5;
    auto recorder = create_mp4_recorder(settings);
    auto camera = create_camera_input(recorder, clock);
    auto audio = create_audio_input(recorder, clock);
    const std::vector<std::uint8_t> frame = grey(128);
    for (int n = 0; n < c.audio_frames || n < 30; ++n) {
      if (n < c.audio_frames) audio->push_samples(tone_block(n, kRate, 1, kFps));
      if (n < 30) camera->push_frame(frame.data(), kW, kH, kW * 4);
      clock->tick();
    }
    auto job = recorder->finish_writing();
    job->wait();
    ASSERT_TRUE(job->succeeded()) << c.what << ": " << job->error();
    const nlohmann::json probed = probe(job->result().value_or(""));
    EXPECT_NEAR(stream_duration(probed, "video"), 1.0, 1e-3) << c.what;
    EXPECT_NEAR(stream_duration(probed, "audio"), 1.0, 1.0 / kFps) << c.what;
    // 8 kHz mono: the tone (rms 0.35) is whole before the fade and falls away through it.
    const std::vector<float> s = decoded_mono_audio(job->result().value_or(""), 8000);
    EXPECT_NEAR(static_cast<double>(s.size()), 8000.0, 8000.0 / kFps) << c.what;
    const double full = rms_between(s, 800, 3000);
    EXPECT_NEAR(full, 0.35, 0.05) << c.what;
    if (c.audio_frames >= 30) {
      EXPECT_GT(rms_between(s, 3200, 3900), 0.9 * full) << c.what;  // up to the fade's start at 0.5 s
      EXPECT_LT(rms_between(s, 6400, 7200), 0.6 * full) << c.what;  // 0.8-0.9 s
      EXPECT_GT(rms_between(s, 6400, 7200), 0.1 * full) << c.what;
    }
    EXPECT_LT(rms_between(s, 7700, 8000), 0.05 * full) << c.what;  // the last 40 ms
  }
}

TEST(RecorderTiming, AudioOnlyRecordingStillFinishes) {
  // No camera input at all (as off the phone): the file still completes, with its sound.
  TempFolder folder;
  auto clock = create_fixed_step_clock(kFps);
  auto recorder = create_mp4_recorder(small_settings(folder.file("sound.mp4"), 2));
  auto audio = create_audio_input(recorder, clock);
  for (int n = 0; n < 30; ++n) {
    audio->push_samples(tone_block(n, kRate, 2, kFps));
    clock->tick();
  }
  audio->dispose();
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  const nlohmann::json probed = probe(job->result().value_or(""));
  EXPECT_NEAR(stream_duration(probed, "audio"), 1.0, 1.0 / kFps);
  EXPECT_NEAR(mean_volume_db(job->result().value_or("")), -9.0, 1.5);
}

TEST(RecorderTiming, FixedStepProducerWaitsInsteadOfDropping) {
  // Far more frames than the queues hold, pushed as fast as possible: none may be lost.
  TempFolder folder;
  auto clock = create_fixed_step_clock(kFps);
  RecorderSettings s = small_settings(folder.file("burst.mp4"), 0);
  s.width = 720;
  s.height = 1280;
  s.video_bit_rate = 5'909'760;
  auto recorder = create_mp4_recorder(s);
  auto camera = create_camera_input(recorder, clock);
  std::vector<std::uint8_t> picture;
  draw_scene(picture, 720, 1280, 0);
  for (int n = 0; n < 40; ++n) {
    camera->push_frame(picture.data(), 720, 1280, 720 * 4);
    clock->tick();
  }
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ(recorder->frames_dropped(), 0);
  EXPECT_EQ(recorder->frames_encoded(), 40);
}

}  // namespace
}  // namespace kestrava::recorder
