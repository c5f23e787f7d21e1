/*
 * Turns an RGBA picture into yuv420p planes in one or two stages. convert() checks the source and
 * the target frame, resamples a source of another size into scaled_ and points rgba and stride at
 * the result. rgba_to_yuv420() then walks the picture in pairs of rows and gives each pair to a
 * row function, in bands when there is a pool. The scaler and its buffer are kept between calls,
 * which is why calls on one converter must not overlap.
 */
#include "engine/recorder/rgba_to_yuv.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <climits>
#include <cstdlib>
#include <string>

#include "engine/raster/thread_pool.h"
#include "platform/recorder.h"

namespace kestrava::recorder {

void rgba_to_yuv420(const std::uint8_t* rgba, std::ptrdiff_t stride, int width, int height, const YuvPlanes& out,
                    raster::ThreadPool* pool, YuvRowsFn rows) {
  if (width <= 0 || height <= 0) return;
  if (!rows) rows = yuv_rows_of(widest_yuv_row_variant());
  // Two luma rows share one chroma row, so splitting by pairs keeps two bands from writing the
  // same row. A height of 5 gives 3 pairs: rows 0 and 1, rows 2 and 3, then row 4 as both top and
  // bottom, with a null second luma output.
  const int pairs = (height + 1) / 2;
  auto band = [&](int first, int last) {
    for (int p = first; p < last; ++p) {
      const int top = 2 * p, bottom = top + 1 < height ? top + 1 : top;
      rows(rgba + stride * top, rgba + stride * bottom, width, out.y + out.y_stride * top,
           bottom != top ? out.y + out.y_stride * bottom : nullptr, out.u + out.u_stride * p, out.v + out.v_stride * p);
    }
  };
  if (pool) {
    pool->run_bands(pairs, band);
  } else {
    band(0, pairs);
  }
}

RgbaToYuv::RgbaToYuv(int out_width, int out_height, raster::ThreadPool* pool)
    : out_width_(out_width), out_height_(out_height), pool_(pool) {}

void RgbaToYuv::convert(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, AVFrame* out) {
  const auto reject = [&] {
    return RecorderError("cannot convert " + std::to_string(width) + "x" + std::to_string(height) +
                         " RGBA frames to the video's format");
  };
  // The stride's magnitude is compared because bottom-up pictures have a negative one; 4LL keeps
  // the product from overflowing int at large widths.
  if (!rgba || width <= 0 || height <= 0 || std::llabs(stride) < 4LL * width) throw reject();
  if (!out || out->format != AV_PIX_FMT_YUV420P || out->width != out_width_ || out->height != out_height_)
    throw RecorderError("converting a frame to the video's format failed: the target is not the video's size");
  if (width != out_width_ || height != out_height_) {
    // Scaled in RGB (swscale keeps full chroma between RGB formats), then converted as any frame.
    if (stride > INT_MAX || stride < -INT_MAX) throw reject();
    SwsContext* sws = ffmpeg::cached_scaler(sws_, width, height, AV_PIX_FMT_RGBA, out_width_, out_height_,
                                            AV_PIX_FMT_RGBA, SWS_BILINEAR);
    if (!sws) throw reject();
    scaled_.resize(static_cast<std::size_t>(out_width_) * out_height_ * 4);
    const std::uint8_t* src[4] = {rgba, nullptr, nullptr, nullptr};
    const int src_stride[4] = {static_cast<int>(stride), 0, 0, 0};
    std::uint8_t* dst[4] = {scaled_.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {out_width_ * 4, 0, 0, 0};
    if (sws_scale(sws, src, src_stride, 0, height, dst, dst_stride) != out_height_)
      throw RecorderError("scaling a frame to the video's size failed");
    rgba = scaled_.data();
    stride = out_width_ * 4;
  }
  const YuvPlanes planes{out->data[0], out->data[1], out->data[2], out->linesize[0], out->linesize[1], out->linesize[2]};
  rgba_to_yuv420(rgba, stride, out_width_, out_height_, planes, pool_);
}

}  // namespace kestrava::recorder
