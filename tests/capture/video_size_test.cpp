// The exported video's size and bit rate when the user asks for the screen's size: themes are
// made for 720 x 1280, and a larger screen then records at its own size.
#include <gtest/gtest.h>

#include "common/video_size.h"

namespace kestrava {
namespace {

TEST(VideoSize, ALargerScreenRecordsAtItsOwnSizeAndAnyOtherAt720x1280) {
  struct Case {
    int width, height;
    VideoSize video;
  } cases[] = {
      {720, 1280, {720, 1280}},
      {1080, 1920, {1080, 1920}},
      {1440, 2560, {1440, 2560}},
      {2160, 3840, {2160, 3840}},
      {1080, 2340, {1080, 2340}},  // a tall phone keeps its shape instead of being squeezed
      // Smaller, odd or too large: scaled to the reference size, as every screen was.
      {360, 640, {720, 1280}},
      {180, 320, {720, 1280}},
      {1080, 1080, {720, 1280}},
      {1081, 1921, {720, 1280}},
      {1080, 1921, {720, 1280}},
      {2162, 3840, {720, 1280}},
      {4320, 7680, {720, 1280}},
      {0, 0, {720, 1280}},
      {-1080, -1920, {720, 1280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const VideoSize v = video_size_for_screen(c.width, c.height);
    EXPECT_EQ(v.width, c.video.width);
    EXPECT_EQ(v.height, c.video.height);
    EXPECT_EQ(video_size_problem(c.width, c.height).has_value(), !(c.video == VideoSize{c.width, c.height}));
  }
}

TEST(VideoSize, SaysWhyASizeCannotBeAVideos) {
  struct Case {
    int width, height;
    const char* problem;
  } cases[] = {
      {1081, 1920, "1081x1920 has an odd side: a video's width and height must be even"},
      {1080, 1919, "1080x1919 has an odd side: a video's width and height must be even"},
      {718, 1280, "718x1280 is too small: the smallest video is 720x1280"},
      {720, 1278, "720x1278 is too small: the smallest video is 720x1280"},
      {2162, 3840, "2162x3840 is too large: the largest video is 2160x3840"},
      {2160, 3842, "2160x3842 is too large: the largest video is 2160x3840"},
  };
  for (const Case& c : cases) {
    const auto problem = video_size_problem(c.width, c.height);
    ASSERT_TRUE(problem.has_value()) << c.problem;
    EXPECT_EQ(*problem, c.problem);
  }
}

TEST(VideoSize, TheBitRateGrowsWithThePixels) {
  struct Case {
    VideoSize size;
    int bit_rate;
  } cases[] = {
      {{720, 1280}, 5'909'760},    // the recorder's own, unchanged
      {{1080, 1920}, 13'296'960},  // 2.25 times the pixels
      {{1440, 2560}, 23'639'040},
      {{2160, 3840}, 53'187'840},
      {{1080, 2340}, 16'205'670},
  };
  for (const Case& c : cases)
    EXPECT_EQ(video_bit_rate_for(c.size), c.bit_rate) << c.size.width << "x" << c.size.height;
}

}  // namespace
}  // namespace kestrava
