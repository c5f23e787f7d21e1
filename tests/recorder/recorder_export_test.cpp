// A short synthetic scene recorded in fixed step, checked from outside with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "media_probe.h"
#include "platform/recorder.h"
#include "synthetic_scene.h"

namespace kestrava::recorder {
namespace {

using namespace testing;

// 45 frames at 30 per second make 1.5 s, and 48000 / 30 gives a whole 1600 sample frames of sound
// per picture, so neither track needs rounding.
constexpr int kWidth = 720, kHeight = 1280, kFps = 30, kRate = 48000, kChannels = 2, kFrames = 45;

// Records the scene through the inputs the capture controller uses, the way frames run:
// audio pass, render pass, then the clock steps.
JobRef<std::string> record_scene(const std::string& path, int frames) {
  // Both inputs share this clock, which is what puts a picture and its sound at the same time.
  auto clock = create_fixed_step_clock(kFps);
  auto recorder = create_mp4_recorder({kWidth, kHeight, kFps, kRate, kChannels, 5'909'760, 3, path});
  auto camera = create_camera_input(recorder, clock);
  auto audio = create_audio_input(recorder, clock);
  std::vector<std::uint8_t> picture;
  for (int n = 0; n < frames; ++n) {
    // Sound and picture of frame n are pushed before tick(), so both belong to the same clock
    // step; a tick between them would set them one frame apart.
    audio->push_samples(tone_block(n, kRate, kChannels, kFps));
    draw_scene(picture, kWidth, kHeight, n);
    camera->push_frame(picture.data(), kWidth, kHeight, kWidth * 4);
    clock->tick();
  }
  audio->dispose();
  camera->dispose();
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return the job.
  EXPECT_EQ(recorder->frames_dropped(), 0);
  // The job comes back unawaited, and the local references to recorder, inputs and clock go away
  // here; the caller waits on the job alone.
  return recorder->finish_writing();
}

class RecorderExport : public ::testing::Test {
 protected:
  // Records once for the whole suite, since encoding is the slow part. The tests only read the
  // finished file, so their order doesn't matter.
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    path_ = folder_->file("scene.mp4");
    auto job = record_scene(path_, kFrames);
    job->wait();
    ASSERT_TRUE(job->succeeded()) << job->error();
    ASSERT_EQ(job->result().value_or(""), path_);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // Static because SetUpTestSuite runs before there is a fixture object to hold them.
  static TempFolder* folder_;
  static std::string path_;
};
TempFolder* RecorderExport::folder_ = nullptr;
std::string RecorderExport::path_;

TEST_F(RecorderExport, VideoTrackIsH264Main720x1280At30WithBt709) {
  const nlohmann::json probed = probe(path_);
  const nlohmann::json* v = stream_of_type(probed, "video");
  ASSERT_NE(v, nullptr) << probed.dump(2);
  EXPECT_EQ((*v)["codec_name"], "h264");
  EXPECT_EQ((*v)["profile"], "Main");
  // ffprobe gives the level times ten, so 31 is level 3.1. The picture is 45 x 80 = 3600
  // macroblocks, just what that level allows, so a larger size would need a higher one.
  EXPECT_EQ((*v)["level"], 31);
  EXPECT_EQ((*v)["width"], kWidth);
  EXPECT_EQ((*v)["height"], kHeight);
  EXPECT_EQ((*v)["pix_fmt"], "yuv420p");
  // "tv" is ffprobe's word for limited range, with luma from 16 to 235.
  EXPECT_EQ((*v)["color_range"], "tv");
  EXPECT_EQ((*v)["color_space"], "bt709");
  EXPECT_EQ((*v)["color_transfer"], "bt709");
  EXPECT_EQ((*v)["color_primaries"], "bt709");
  EXPECT_EQ((*v)["r_frame_rate"], "30/1");
  EXPECT_EQ((*v)["avg_frame_rate"], "30/1");
  // ffprobe reports both counts as strings: nb_read_frames comes from reading the stream through,
  // nb_frames from the container, so the two must agree.
  EXPECT_EQ((*v)["nb_read_frames"], std::to_string(kFrames));
  EXPECT_EQ((*v)["nb_frames"], std::to_string(kFrames));
}

TEST_F(RecorderExport, AudioTrackIsAacLcWithTheTone) {
  const nlohmann::json probed = probe(path_);
  const nlohmann::json* a = stream_of_type(probed, "audio");
  ASSERT_NE(a, nullptr) << probed.dump(2);
  EXPECT_EQ((*a)["codec_name"], "aac");
  EXPECT_EQ((*a)["profile"], "LC");
  EXPECT_EQ((*a)["sample_rate"], std::to_string(kRate));
  EXPECT_EQ((*a)["channels"], kChannels);
  // A sine of amplitude 0.5 has an RMS of 0.354, about -9 dB.
  EXPECT_NEAR(mean_volume_db(path_), -9.0, 1.5);
}

TEST_F(RecorderExport, BothTracksLastTheSameWithinOneFrame) {
  const nlohmann::json probed = probe(path_);
  const nlohmann::json* v = stream_of_type(probed, "video");
  const nlohmann::json* a = stream_of_type(probed, "audio");
  ASSERT_TRUE(v && a);
  // 45 / 30 = 1.5 s. The tolerance of one frame, 33 ms, is needed because AAC packs 1024 samples
  // at a time and 72000 samples are not a whole number of packets.
  const double expected = static_cast<double>(kFrames) / kFps;
  const double video = std::stod((*v)["duration"].get<std::string>());
  const double audio = std::stod((*a)["duration"].get<std::string>());
  EXPECT_NEAR(video, expected, 1.0 / kFps);
  EXPECT_NEAR(audio, expected, 1.0 / kFps);
  EXPECT_NEAR(video, audio, 1.0 / kFps);
  EXPECT_NEAR(std::stod((*v)["start_time"].get<std::string>()), 0.0, 1e-6);
}

TEST_F(RecorderExport, IndexComesBeforeTheMediaData) {
  const std::vector<std::string> boxes = top_level_boxes(path_);
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "ftyp");
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  // With the index ahead of the media data, a player can start before it has the whole file.
  EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
  // ffprobe lists several names for this container family in one string, hence the search instead
  // of an equality.
  EXPECT_EQ(probe(path_)["format"]["format_name"].get<std::string>().find("mp4") != std::string::npos, true);
}

TEST_F(RecorderExport, PicturesShowTheMovingSquareInOrder) {
  auto pixel = [](const std::vector<std::uint8_t>& rgb, int x, int y) {
    // Three bytes per pixel and no padding between rows: x = 10, y = 2 starts at (2 * 720 + 10) *
    // 3 = 4350.
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 3;
    return std::array<int, 3>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  auto expect_colour = [](std::array<int, 3> got, const std::uint8_t* want, const char* what) {
    // The margin of 12 levels allows for lossy coding and the trip through YUV.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 12) << what << " channel " << c;
  };
  const int y = kSquareTop + kSquareSide / 2;
  const std::vector<int> wanted = {0, 30, kFrames - 1};
  const auto decoded = decoded_rgb_frames(path_, wanted, kWidth, kHeight);
  ASSERT_EQ(decoded.size(), wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const int frame = wanted[i];
    const std::vector<std::uint8_t>& rgb = decoded[i];
    // The expected place follows from the frame number, so a swapped or repeated picture shows up
    // as a wrong colour.
    const int centre = square_left(frame) + kSquareSide / 2;
    expect_colour(pixel(rgb, centre, y), kSquare, "square centre");
    expect_colour(pixel(rgb, centre, 100), kBackground, "above the square");
    // 40 pixels clear of the edge, where coding blurs the colours; skipped while the square is
    // still too near the left border.
    const int behind = square_left(frame) - 40;
    if (behind >= 0) expect_colour(pixel(rgb, behind, y), kBackground, "left of the square");
  }
}

TEST_F(RecorderExport, NoTemporaryFileIsLeftBeside) {
  // Comparing the whole listing proves both that the target exists and that nothing else does.
  EXPECT_EQ(folder_->entries(), std::vector<std::string>{"scene.mp4"});
}

}  // namespace
}  // namespace kestrava::recorder
