#pragma once
// Bilinear, edge-clamped sampling of a surface one destination row at a time (images of different
// sizes line up by relative position), for kernels that stream rows instead of copying whole
// images to floats. Same values as sampling texel by texel (to rounding when halving, where each
// texel is the mean of its 2 x 2 block); a same-size source is read as is.
// The separable form lerps each source row across once and then the two rows down: the same
// picture, rounded a little differently, and much cheaper when enlarging.
#include <vector>

#include "engine/raster/surface.h"

namespace kestrava::render {

class RowSampler {
 public:
  enum class Form { per_texel, separable };
  RowSampler(const raster::Surface& source, int dst_width, int dst_height, Form form = Form::per_texel);

  // The source rows a band has converted; one per band (thread).
  class Rows {
   public:
    explicit Rows(const RowSampler& s);

   private:
    friend class RowSampler;
    std::vector<float> row[2];
    int index[2] = {-1, -1};
    std::vector<float> across[2];  // separable: source rows lerped across to the destination width
    int across_index[2] = {-1, -1};
  };

  // Destination row y as premultiplied floats (dst_width * 4).
  void sample_row(Rows& rows, int y, float* out) const;
  // Destination row y as two rows to lerp down by `down` (the same row twice with 0 unless the
  // separable form enlarges); `scratch` (dst_width * 4) holds a row when one has to be made.
  void sample_row_pair(Rows& rows, int y, float* scratch, const float*& upper, const float*& lower, float& down) const;
  bool same_size() const { return same_; }

 private:
  const float* source_row(Rows& rows, int y) const;
  const float* across_row(Rows& rows, int y) const;
  void halve_row(Rows& rows, int y, float* out) const;

  const raster::Surface& src_;
  int dw_, dh_;
  bool same_;
  bool halves_ = false;  // exactly half the width and height: each texel the mean of a 2 x 2 block
  Form form_;
  std::vector<int> x0_, x1_;
  std::vector<float> wx_;
};

}  // namespace kestrava::render
