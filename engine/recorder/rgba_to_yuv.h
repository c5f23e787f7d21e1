#pragma once
// RGBA8 (premultiplied, alpha dropped: shown over black) to BT.709 limited-range yuv420p, scaling
// to the video's size when the source differs.
#include <cstddef>
#include <cstdint>

#include "engine/ffmpeg/av_handles.h"

namespace kestrava::recorder {

class RgbaToYuv {
 public:
  RgbaToYuv(int out_width, int out_height);
  RgbaToYuv(const RgbaToYuv&) = delete;
  RgbaToYuv& operator=(const RgbaToYuv&) = delete;

  // `out` is a writable yuv420p frame of the output size. Throws RecorderError on failure.
  void convert(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, AVFrame* out);

 private:
  int out_width_;
  int out_height_;
  ffmpeg::ScalerPtr sws_;
  int source_width_ = 0;  // the source size sws_ was set up for
  int source_height_ = 0;
};

}  // namespace kestrava::recorder
