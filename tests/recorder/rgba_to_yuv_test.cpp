/*
 * Checks the RGBA to YUV 4:2:0 converter against known BT.709 values and against swscale. Solid
 * colours give exact expectations for the matrix, range and scaling, a run of changing sizes tests
 * one converter's state across rebuilds and errors, and a smooth gradient is compared sample by
 * sample with swscale's result. In each case the caller allocates the AVFrame, with format and
 * size set before its buffer is requested, and frees it after reading.
 */
#include "engine/recorder/rgba_to_yuv.h"

#include "platform/recorder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kestrava::recorder {
namespace {

struct Yuv {
  int y, u, v;
};

// Converts a picture of one colour and returns the first sample of each plane. As the input is
// uniform, that sample stands for the whole picture, whatever the scaling.
Yuv convert_solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, int in_w, int in_h, int out_w, int out_h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(in_w) * in_h * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = 255;
  }
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = out_w;
  f->height = out_h;
  EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
  RgbaToYuv converter(out_w, out_h);
  converter.convert(rgba.data(), in_w, in_h, in_w * 4, f);
  // The far corner too: a scaled source must fill the whole picture.
  const int y = out_h - 1, x = out_w - 1;
  // Rows are found through linesize, which may be larger than the width because FFmpeg pads rows.
  EXPECT_EQ(f->data[0][y * f->linesize[0] + x], f->data[0][0]);
  // The samples are copied out before the frame and its planes are freed.
  Yuv out{f->data[0][0], f->data[1][0], f->data[2][0]};
  av_frame_free(&f);
  return out;
}

TEST(RgbaToYuv, UsesBt709LimitedRange) {
  // Expected values from the BT.709 matrix with 16-235 / 16-240 ranges (BT.601 would give red Y 81).
  struct Case {
    // For red, Y = 16 + 219 * 0.2126 = 62.6, rounded to 63, and V reaches the top of its range at
    // 128 + 112 = 240.
    std::uint8_t r, g, b;
    Yuv want;
  };
  for (const Case& c : {Case{255, 0, 0, {63, 102, 240}}, Case{0, 255, 0, {173, 42, 26}}, Case{0, 0, 255, {32, 240, 118}},
                        Case{255, 255, 255, {235, 128, 128}}, Case{0, 0, 0, {16, 128, 128}}}) {
    const Yuv got = convert_solid(c.r, c.g, c.b, 64, 64, 64, 64);
    // The casts to int make the message print numbers; a uint8_t would be printed as a character.
    EXPECT_NEAR(got.y, c.want.y, 2) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_NEAR(got.u, c.want.u, 2) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_NEAR(got.v, c.want.v, 2) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(RgbaToYuv, ScalesOtherSizesToTheVideoSize) {
  // Exactly twice the size in both directions; the corner check inside convert_solid shows that
  // the picture is filled.
  const Yuv got = convert_solid(255, 255, 255, 36, 64, 72, 128);
  EXPECT_NEAR(got.y, 235, 2);
}

// One converter through source sizes that change and one it cannot take: every good frame keeps the
// BT.709 colours (a rebuilt scaler starts with other ones) and a failure leaves no freed scaler behind.
TEST(RgbaToYuv, ChangingAndRejectedSourceSizesKeepConverting) {
  constexpr int kOut = 64;
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = kOut;
  f->height = kOut;
  ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
  RgbaToYuv converter(kOut, kOut);
  // Large enough for the biggest side, 128. Smaller sides read the front of the same buffer as
  // tightly packed rows, which works because every pixel is the same red.
  const std::vector<std::uint8_t> red = [] {
    std::vector<std::uint8_t> px(128 * 128 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 3] = 255;
    return px;
  }();
  // A good size follows each rejected one, so the converter has to recover both times, and the
  // last 64 returns to the size it began with.
  for (const int side : {64, 32, 0, 128, 0, 64}) {
    if (side == 0) {
      EXPECT_THROW(converter.convert(red.data(), 0, 0, 0, f), RecorderError);
      continue;
    }
    converter.convert(red.data(), side, side, side * 4, f);
    // Plane 0 is luma and plane 2 is V, the two that red moves furthest from the values of black.
    EXPECT_NEAR(f->data[0][0], 63, 2) << side << "x" << side << " (BT.601 would give 81)";
    EXPECT_NEAR(f->data[2][0], 240, 2) << side << "x" << side;
  }
  av_frame_free(&f);
}

// The colours swscale gave before (its BT.709 limited-range matrix) on photo-like smooth content:
// luma within rounding; chroma, which swscale filters over more rows (one level apart here), within
// two.
TEST(RgbaToYuv, KeepsSwscalesColoursOnSmoothContent) {
  constexpr int w = 96, h = 64;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[static_cast<std::size_t>(4 * (w * y + x))];
      // Red rises from left to right, 0 at x = 0 and 255 at x = 95, green rises downwards, and
      // blue follows a diagonal wave, so the channels vary independently.
      p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
      // 127.5 plus or minus 127.5 stays within 0 to 255, so the cast can't wrap.
      p[2] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin((x + 2 * y) * 0.05));
      p[3] = 255;
    }
  auto frame = [] {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    EXPECT_EQ(av_frame_get_buffer(f, 0), 0);
    return f;
  };
  AVFrame* ours = frame();
  AVFrame* theirs = frame();
  RgbaToYuv(w, h).convert(rgba.data(), w, h, w * 4, ours);
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // Full range in (1), limited range out (0), neutral brightness, and contrast and saturation of
  // 1.0 in 16.16 fixed point. Without this call swscale would use its default matrix, not BT.709.
  sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  // RGBA is packed, so only the first plane is used.
  const std::uint8_t* src[4] = {rgba.data(), nullptr, nullptr, nullptr};
  const int src_stride[4] = {w * 4, 0, 0, 0};
  // sws_scale returns the number of rows written, which must be the full height.
  ASSERT_EQ(sws_scale(sws, src, src_stride, 0, h, theirs->data, theirs->linesize), h);
  sws_freeContext(sws);
  int worst[3] = {0, 0, 0};
  // Plane 0 is 96x64 and the two chroma planes 48x32. The largest difference is kept per plane, as
  // luma has a tighter limit than chroma.
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < (p ? h / 2 : h); ++y)
      for (int x = 0; x < (p ? w / 2 : w); ++x)
        worst[p] = std::max(worst[p], std::abs(ours->data[p][y * ours->linesize[p] + x] -
                                               theirs->data[p][y * theirs->linesize[p] + x]));
  EXPECT_LE(worst[0], 1);
  EXPECT_LE(worst[1], 2);
  EXPECT_LE(worst[2], 2);
  av_frame_free(&ours);
  av_frame_free(&theirs);
}

}  // namespace
}  // namespace kestrava::recorder
