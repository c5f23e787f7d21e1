/*
 * Pins down the numbers worked out for the MP4 encoders: H.264 level, peak bit rate, thread count,
 * AAC bit rate and key frame spacing. Most are plain calculations; the last test opens a real
 * video encoder and reads the value back from its context.
 */
#include <gtest/gtest.h>

#include "engine/recorder/mp4_encoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kestrava::recorder {
namespace {

TEST(EncoderSettings, H264LevelFitsSizeRateAndBitRate) {
  struct Case {
    int w, h;
    Rate rate;
    int bit_rate, level;
  };
  // Levels are written times ten. 720x1280 is 3600 macroblocks, and 30 frames make 108,000 a
  // second, exactly the limit of 3.1; 60 frames or 16 Mbit/s need 3.2. A result of 0 means no
  // level fits.
  for (const Case& c : {Case{720, 1280, {30, 1}, 5'909'760, 31}, Case{1280, 720, {30, 1}, 5'909'760, 31},
                        Case{720, 1280, {60, 1}, 5'909'760, 32}, Case{1080, 1920, {30, 1}, 8'000'000, 40},
                        Case{720, 1280, {30, 1}, 16'000'000, 32}, Case{64, 64, {30, 1}, 200'000, 12}, Case{64, 64, {30, 1}, 100'000, 11},
                        Case{8192, 8192, {240, 1}, 5'909'760, 0}}) {
    EXPECT_EQ(h264_level_for(c.w, c.h, c.rate, c.bit_rate), c.level) << c.w << "x" << c.h;
  }
}

TEST(EncoderSettings, PeakRateIsTwiceTheAverageWithinTheLevel) {
  EXPECT_EQ(h264_max_rate_for(31, 5'909'760), 11'819'520);
  // Twice 10 Mbit/s is 20, cut to the 14 that level 3.1 allows. Level 0 sets no cap.
  EXPECT_EQ(h264_max_rate_for(31, 10'000'000), 14'000'000);
  EXPECT_EQ(h264_max_rate_for(0, 1'000'000), 2'000'000);
}

TEST(EncoderSettings, ThreadsAndAudioRates) {
  EXPECT_EQ(encoder_threads_for(3), 3);
  EXPECT_GE(encoder_threads_for(0), 1);
  EXPECT_LE(encoder_threads_for(0), 8);
  EXPECT_EQ(aac_bit_rate_for(1), 64'000);
  EXPECT_EQ(aac_bit_rate_for(2), 128'000);
  // Eight channels at 64,000 would make 512,000, so the cap applies.
  EXPECT_EQ(aac_bit_rate_for(8), 320'000);
}

TEST(EncoderSettings, AnyKeyFrameIntervalGivesAGroupOfPicturesThatFits) {
  struct Case {
    int seconds;
    Rate rate;
    int gop;
  };
  // 3 s at 30000/1001 is 89.9 frames, rounded to 90, and 0 s still gives 1. In the last case
  // 71,582,789 * 30 is just past INT32_MAX, so the product must be clamped.
  for (const Case c : {Case{3, {30, 1}, 90}, Case{0, {30, 1}, 1}, Case{3, {30000, 1001}, 90},
                       Case{INT32_MAX, {240, 1}, INT32_MAX}, Case{INT32_MAX / 30 + 1, {30, 1}, INT32_MAX}}) {
    SCOPED_TRACE(c.seconds);
    RecorderSettings s;
    s.width = 64;
    s.height = 64;
    s.frame_rate = static_cast<double>(c.rate.num) / static_cast<double>(c.rate.den);
    s.key_frame_interval = c.seconds;
    const auto ctx = open_video_encoder(s, c.rate, false);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->gop_size, c.gop);
  }
}

}  // namespace
}  // namespace kestrava::recorder
