// The recorder fed the way the capture controller feeds it: a camera rendered by the engine's
// renderer and an audio source played by its mixer, timed by the run's clock in fixed step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/audio/audio_module.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "media_probe.h"
#include "platform/audio.h"
#include "platform/recorder.h"
#include "platform/rendering.h"
#include "tests/support/test_engine.h"

namespace kestrava::recorder {
namespace {

using namespace testing;

// Thirty frames stepped at 1/30 s make one second of recording, which is the duration checked for
// both streams.
constexpr int kW = 72, kH = 128, kFrames = 30;

// A mono 16-bit WAV file's bytes: a 440 Hz sine at amplitude 0.5.
std::shared_ptr<std::vector<std::uint8_t>> tone_wav(int rate, double seconds) {
  // For 48000 Hz and 3.0 s this gives 144000 samples, so the buffer holds 288044 bytes: a 44-byte
  // header and two bytes per sample.
  const auto samples = static_cast<std::uint32_t>(rate * seconds);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(44 + samples * 2);
  // Writes the low n bytes of v in little-endian order, as WAV requires: 48000 (0xBB80) over four
  // bytes becomes 80 BB 00 00.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::memcpy(bytes->data(), "RIFF", 4);
  // The RIFF size leaves out the first eight bytes, hence 36 header bytes plus the sample data.
  put(4, 36 + samples * 2, 4);
  std::memcpy(bytes->data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, 1, 2);  // mono
  put(24, static_cast<std::uint32_t>(rate), 4);
  put(28, static_cast<std::uint32_t>(rate * 2), 4);
  put(32, 2, 2);
  put(34, 16, 2);
  std::memcpy(bytes->data() + 36, "data", 4);
  put(40, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double v = 0.5 * std::sin(2 * M_PI * 440.0 * i / rate);
    // The cast through int16_t keeps a negative sample's two's complement bits, so -1 is stored as
    // FF FF.
    put(44 + i * 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
  }
  return bytes;
}

class RecorderSceneInputs : public ::testing::Test {
 protected:
  // The screen gets the recording's own size, so the screen camera's picture needs no scaling.
  void SetUp() override { rendering::set_screen_size(kW, kH); }
  kestrava::testing::TestEngine engine_;
};

TEST_F(RecorderSceneInputs, RecordsTheCameraAndTheSourceFrameByFrame) {
  TempFolder folder;
  auto* camera = scenes::create_object("Recording Camera").add_component<Camera>();
  camera->backgroundColor = {1, 0, 0, 1};
  auto* source = scenes::create_object("Song").add_component<AudioSource>();
  // The three-second clip outlasts the one second recorded, so the tone cannot run out and lower
  // the measured mean volume.
  source->clip = audio::clip_from_bytes(tone_wav(48000, 3.0), "tone.wav");
  source->play();

  // These live outside the hook because it fills them during the first frame, while the test body
  // disposes and finishes them after the loop. The hook captures locals by reference, so no frame
  // may run once they are out of scope.
  std::shared_ptr<Mp4Recorder> recorder;
  std::shared_ptr<CameraInput> camera_input;
  std::shared_ptr<AudioInput> audio_input;
  // Recording starts inside a frame, before its audio and render passes, as the capture controller's does.
  int frame = 0;
  engine::add_hook(engine::Pass::Update, [&] {
    if (frame == 0) {
      auto clock = create_real_time_clock();
      EXPECT_TRUE(clock->is_fixed_step());
      RecorderSettings s{kW, kH, 30.0, audio::output_sample_rate(), audio::channel_count(audio::output_speaker_mode()),
                         5'909'760, 3, folder.file("scene.mp4")};
      recorder = create_mp4_recorder(s);
      camera_input = create_camera_input(recorder, clock, {camera});
      audio_input = create_audio_input(recorder, clock, *source);
    }
    // The second half is blue.
    if (frame == kFrames / 2) camera->backgroundColor = {0, 0, 1, 1};
    ++frame;
  });
  for (int n = 0; n < kFrames; ++n) engine::run_frame(1.0 / 30.0);
  // Both inputs are detached before the extra frame below. If the camera input still delivered,
  // the file could hold 31 frames and the exact count would fail.
  audio_input->dispose();
  camera_input->dispose();
  engine::run_frame(1.0 / 30.0);  // nothing more reaches the recorder
  auto job = recorder->finish_writing();
  // The file is probed only after the job has ended, since finish_writing hands back a job to wait
  // on.
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_FALSE(source->mute);  // the song stays audible while recorded

  const nlohmann::json probed = probe(folder.file("scene.mp4"));
  const nlohmann::json* v = stream_of_type(probed, "video");
  const nlohmann::json* a = stream_of_type(probed, "audio");
  ASSERT_TRUE(v && a) << probed.dump(2);
  // The probe reports this count as a string, so it is compared with "30" and not with a number.
  EXPECT_EQ((*v)["nb_read_frames"], std::to_string(kFrames));
  EXPECT_EQ((*a)["channels"], 2);
  EXPECT_NEAR(std::stod((*a)["duration"].get<std::string>()), 1.0, 1.0 / 30);
  EXPECT_NEAR(std::stod((*v)["duration"].get<std::string>()), 1.0, 1.0 / 30);
  // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt 2 = 0.354, and 20 * log10(0.354) is about
  // -9.0 dB.
  EXPECT_NEAR(mean_volume_db(folder.file("scene.mp4")), -9.0, 1.5);

  const std::vector<std::uint8_t> first = decoded_rgb_frame(folder.file("scene.mp4"), 0, kW, kH);
  const std::vector<std::uint8_t> last = decoded_rgb_frame(folder.file("scene.mp4"), kFrames - 1, kW, kH);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kW * kH * 3));
  ASSERT_EQ(last.size(), first.size());
  // Byte offset of the middle pixel in packed RGB: (64 * 72 + 36) * 3 = 13932. Red is at that
  // offset and blue two bytes on. The wide thresholds leave room for lossy coding and colour
  // conversion.
  const std::size_t centre = (static_cast<std::size_t>(kH / 2) * kW + kW / 2) * 3;
  EXPECT_GT(first[centre], 200);
  EXPECT_LT(first[centre + 2], 50);
  EXPECT_LT(last[centre], 50);
  EXPECT_GT(last[centre + 2], 200);
}

TEST_F(RecorderSceneInputs, TheHighestCameraIsRecordedAndNoCameraIsAnError) {
  TempFolder folder;
  auto* low = scenes::create_object("Low").add_component<Camera>();
  auto* high = scenes::create_object("High").add_component<Camera>();
  low->depth = 0;
  high->depth = 5;
  low->backgroundColor = {1, 0, 0, 1};
  high->backgroundColor = {0, 0, 1, 1};
  high->targetTexture = rendering::create_render_texture(kW / 2, kH / 2);  // scaled up when recorded
  // The zeros stand where the other tests give a sample rate and channel count; no audio input is
  // created here.
  auto recorder = create_mp4_recorder({kW, kH, 30.0, 0, 0, 1'000'000, 3, folder.file("cams.mp4")});
  // This clock is separate from the engine's, so the loop ticks it by hand once each frame has
  // run.
  auto clock = create_fixed_step_clock(30.0);
  // The null entry beside usable cameras must be tolerated, whereas a list with nothing but null
  // is expected to throw below.
  auto input = create_camera_input(recorder, clock, {low, high, nullptr});
  for (int n = 0; n < 3; ++n) {
    engine::run_frame(1.0 / 30.0);
    clock->tick();
  }
  input->dispose();
  auto job = recorder->finish_writing();
  job->wait();
  ASSERT_TRUE(job->succeeded()) << job->error();
  EXPECT_EQ(recorder->frames_encoded(), 3);
  // Index 2 is the last of the three frames. Bytes 0 and 2 of the result are the red and blue of
  // its first pixel.
  const std::vector<std::uint8_t> rgb = decoded_rgb_frame(folder.file("cams.mp4"), 2, kW, kH);
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kW * kH * 3));
  EXPECT_LT(rgb[0], 50);   // not the low camera's red
  EXPECT_GT(rgb[2], 200);  // the high camera's blue
  EXPECT_THROW(create_camera_input(recorder, clock, std::vector<Camera*>{}), RecorderError);
  EXPECT_THROW(create_camera_input(recorder, clock, std::vector<Camera*>{nullptr}), RecorderError);
}

TEST_F(RecorderSceneInputs, ASourceDestroyedBeforeDisposeIsHarmless) {
  TempFolder folder;
  SceneObject& song = scenes::create_object("Song");
  auto* source = song.add_component<AudioSource>();
  auto recorder = create_mp4_recorder({kW, kH, 30.0, 48000, 2, 1'000'000, 3, folder.file("gone.mp4")});
  auto input = create_audio_input(recorder, create_fixed_step_clock(30.0), *source);
  // From here source dangles and must not be used by the test. The input is still attached for one
  // more frame and then disposed, so both paths meet the missing source, and the file must still
  // finish without error.
  scenes::destroy_now(song);
  engine::run_frame(1.0 / 30.0);
  input->dispose();
  auto job = recorder->finish_writing();
  job->wait();
  EXPECT_TRUE(job->succeeded()) << job->error();
}

}  // namespace
}  // namespace kestrava::recorder
