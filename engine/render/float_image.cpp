/*
 * Construction unpacks a surface into a width * height * 4 float buffer, with the rows split over
 * the render thread pool, and destruction hands that buffer on to a later image of the same size.
 * The spare buffers sit in one process-wide cache with its own mutex, while sampling only reads
 * the image's own buffer and takes no lock.
 */
#include "engine/render/float_image.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/raster/clamp_cast.h"
#include "engine/raster/thread_pool.h"
#include "engine/render/render_images.h"
#include "engine/render/renderer.h"

namespace kestrava::render {
namespace {

// Float copies of images are large; their buffers are kept for the next pass instead of being
// allocated (and faulted in) afresh.
class BufferCache {
 public:
  std::unique_ptr<float[]> take(std::size_t n) {
    std::lock_guard lock(mutex_);
    // Only an exact float count matches. A reused buffer keeps its old contents and a new one is
    // uninitialised, so the taker must write it whole.
    for (auto it = free_.begin(); it != free_.end(); ++it)
      if (it->first == n) {
        auto b = std::move(it->second);
        free_.erase(it);
        return b;
      }
    return std::unique_ptr<float[]>(new float[n]);
  }
  void give(std::size_t n, std::unique_ptr<float[]> b) {
    std::lock_guard lock(mutex_);
    free_.emplace_back(n, std::move(b));
    // At most four spare buffers stay; the one returned longest ago is freed first.
    if (free_.size() > 4) free_.erase(free_.begin());
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::size_t, std::unique_ptr<float[]>>> free_;
};
BufferCache& buffers() {
  static BufferCache c;
  return c;
}

}  // namespace

FloatImage::FloatImage(const raster::Surface& s)
    : w_(s.width()), h_(s.height()), px_(buffers().take(static_cast<std::size_t>(w_) * h_ * 4)) {
  render_thread_pool().run_bands(h_, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) raster::load_row(s, y, &px_[static_cast<std::size_t>(y) * w_ * 4]);
  });
}

FloatImage::~FloatImage() { buffers().give(static_cast<std::size_t>(w_) * h_ * 4, std::move(px_)); }

void FloatImage::sample(float tx, float ty, float* out) const {
  if (w_ == 0 || h_ == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const float x = tx - 0.5f, y = ty - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float wx = x - fx, wy = y - fy;
  // Limiting to -1..w_ keeps ix + 1 in range and puts both neighbours on the edge texel outside
  // the image. With w_ = 4 and tx = 0.25, ix is -1 and wx 0.75, but x0 = x1 = 0, so the weights
  // add up to texel 0 alone.
  const int ix = std::clamp(raster::to_pixel(fx), -1, w_);
  const int iy = std::clamp(raster::to_pixel(fy), -1, h_);
  const int x0 = std::clamp(ix, 0, w_ - 1), x1 = std::clamp(ix + 1, 0, w_ - 1);
  const int y0 = std::clamp(iy, 0, h_ - 1), y1 = std::clamp(iy + 1, 0, h_ - 1);
  const float* a = at(x0, y0);
  const float* b = at(x1, y0);
  const float* c = at(x0, y1);
  const float* d = at(x1, y1);
  const float w00 = (1 - wx) * (1 - wy), w10 = wx * (1 - wy), w01 = (1 - wx) * wy, w11 = wx * wy;
  for (int i = 0; i < 4; ++i) out[i] = a[i] * w00 + b[i] * w10 + c[i] * w01 + d[i] * w11;
}

void FloatImage::fetch(int x, int y, float u, float v, int dw, int dh, float* out) const {
  if (dw == w_ && dh == h_) {
    const float* p = at(x, y);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = p[3];
    return;
  }
  sample_uv(u, v, out);
}

}  // namespace kestrava::render
