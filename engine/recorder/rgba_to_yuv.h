#pragma once
// RGBA8 (premultiplied, alpha dropped: shown over black) to BT.709 limited-range yuv420p, scaling
// to the video's size when the source differs. The arithmetic is yuv_rows.h's; rows are split into
// bands over a thread pool, and the bytes never depend on the pool's size or the row variant.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ffmpeg/av_handles.h"
#include "engine/recorder/yuv_rows.h"

namespace kestrava::raster {
class ThreadPool;
}

namespace kestrava::recorder {

// The three planes of a yuv420p picture: luma width x height, chroma (width + 1) / 2 x (height + 1) / 2.
struct YuvPlanes {
  std::uint8_t* y = nullptr;
  std::uint8_t* u = nullptr;
  std::uint8_t* v = nullptr;
  std::ptrdiff_t y_stride = 0;
  std::ptrdiff_t u_stride = 0;
  std::ptrdiff_t v_stride = 0;
};

// A picture of the same size, any size from 1x1 (odd ones too); `stride` may be negative (bottom-up
// rows). `pool` null: this thread alone. `rows` null: the widest variant the processor runs.
void rgba_to_yuv420(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int height, const YuvPlanes& out,
                    raster::ThreadPool* pool, YuvRowsFn rows = nullptr);

class RgbaToYuv {
 public:
  // `pool` (not owned; null: the calling thread alone) must outlive the converter.
  RgbaToYuv(int out_width, int out_height, raster::ThreadPool* pool = nullptr);
  RgbaToYuv(const RgbaToYuv&) = delete;
  RgbaToYuv& operator=(const RgbaToYuv&) = delete;

  // `out` is a writable yuv420p frame of the output size. One call at a time. Throws RecorderError on failure.
  void convert(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, AVFrame* out);

 private:
  int out_width_;
  int out_height_;
  raster::ThreadPool* pool_;
  // Sources of another size are scaled (bilinear, in RGB) into `scaled_` first.
  ffmpeg::ScalerPtr sws_;
  std::vector<std::uint8_t> scaled_;
};

}  // namespace kestrava::recorder
