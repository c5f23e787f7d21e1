#include "engine/recorder/rgba_to_yuv.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <string>

#include "platform/recorder.h"

namespace kestrava::recorder {

RgbaToYuv::RgbaToYuv(int out_width, int out_height) : out_width_(out_width), out_height_(out_height) {}

void RgbaToYuv::convert(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, AVFrame* out) {
  SwsContext* next = ffmpeg::cached_scaler(sws_, width, height, AV_PIX_FMT_RGBA, out_width_, out_height_,
                                           AV_PIX_FMT_YUV420P, SWS_BILINEAR);
  if (!next) {
    source_width_ = source_height_ = 0;
    throw RecorderError("cannot convert " + std::to_string(width) + "x" + std::to_string(height) +
                        " RGBA frames to the video's format");
  }
  // A new source size means a new scaler (possibly at the old one's address), with default colours.
  if (width != source_width_ || height != source_height_) {
    // Full-range RGB in, BT.709 limited range out: what the stream's colour tags say.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(next, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    source_width_ = width;
    source_height_ = height;
  }
  const std::uint8_t* src[4] = {rgba, nullptr, nullptr, nullptr};
  const int src_stride[4] = {static_cast<int>(stride), 0, 0, 0};
  const int rows = sws_scale(next, src, src_stride, 0, height, out->data, out->linesize);
  if (rows != out_height_) throw RecorderError("converting a frame to the video's format failed");
}

}  // namespace kestrava::recorder
