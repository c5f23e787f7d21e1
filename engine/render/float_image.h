#pragma once
// A surface copied to premultiplied floats with bilinear, edge-clamped sampling in texel units
// (texel centres at +0.5): the one float sampler of the kernels that read a whole image at arbitrary
// places. Buffers are pooled, so a pass per frame does not allocate and fault in a new copy each time.
#include <memory>

#include "engine/raster/surface.h"

namespace kestrava::render {

class FloatImage {
 public:
  explicit FloatImage(const raster::Surface& s);
  ~FloatImage();
  FloatImage(const FloatImage&) = delete;
  FloatImage& operator=(const FloatImage&) = delete;

  int width() const { return w_; }
  int height() const { return h_; }

  // Four floats at (tx, ty) texels; an empty image samples as transparent black.
  void sample(float tx, float ty, float* out) const;
  // At the destination pixel's relative position, so images of different sizes line up.
  void sample_uv(float u, float v, float* out) const { sample(u * w_, v * h_, out); }
  // The texel itself when the destination has this image's size, else sample_uv.
  void fetch(int x, int y, float u, float v, int dw, int dh, float* out) const;
  const float* at(int x, int y) const { return &px_[(static_cast<std::size_t>(y) * w_ + x) * 4]; }

 private:
  int w_, h_;
  std::unique_ptr<float[]> px_;
};

}  // namespace kestrava::render
