#pragma once
// Bilinear, edge-clamped sampling of a surface one destination row at a time (images of different
// sizes line up by relative position), for kernels that stream rows instead of copying whole
// images to floats. Same values as sampling texel by texel; a same-size source is read as is.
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
  bool same_size() const { return same_; }

 private:
  const float* source_row(Rows& rows, int y) const;
  const float* across_row(Rows& rows, int y) const;

  const raster::Surface& src_;
  int dw_, dh_;
  bool same_;
  Form form_;
  std::vector<int> x0_, x1_;
  std::vector<float> wx_;
};

}  // namespace kestrava::render
