#include "engine/recorder/rgba_to_yuv.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <string>

#include "platform/recorder.h"

namespace kestrava::recorder {

RgbaToYuv::RgbaToYuv(int out_width, int out_height) : out_width_(out_width), out_height_(out_height) {}

RgbaToYuv::~RgbaToYuv() { sws_freeContext(sws_); }

void RgbaToYuv::convert(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, AVFrame* out) {
  SwsContext* next = sws_getCachedContext(sws_, width, height, AV_PIX_FMT_RGBA, out_width_, out_height_,
                                          AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!next)
    throw RecorderError("cannot convert " + std::to_string(width) + "x" + std::to_string(height) +
                        " RGBA frames to the video's format");
  if (next != sws_) {
    sws_ = next;
    // Full-range RGB in, BT.709 limited range out: what the stream's colour tags say.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  const std::uint8_t* src[4] = {rgba, nullptr, nullptr, nullptr};
  const int src_stride[4] = {static_cast<int>(stride), 0, 0, 0};
  const int rows = sws_scale(sws_, src, src_stride, 0, height, out->data, out->linesize);
  if (rows != out_height_) throw RecorderError("converting a frame to the video's format failed");
}

}  // namespace kestrava::recorder
