#pragma once
// Bilinear, edge-clamped sampling of a surface one destination row at a time (images of different
// sizes line up by relative position), for kernels that stream rows instead of copying whole
// images to floats. Same values as sampling texel by texel; a same-size source is read as is.
#include <vector>

#include "engine/raster/surface.h"

namespace kestrava::render {

class RowSampler {
 public:
  RowSampler(const raster::Surface& source, int dst_width, int dst_height);

  // The source rows a band has converted; one per band (thread).
  class Rows {
   public:
    explicit Rows(const RowSampler& s);

   private:
    friend class RowSampler;
    std::vector<float> row[2];
    int index[2] = {-1, -1};
  };

  // Destination row y as premultiplied floats (dst_width * 4).
  void sample_row(Rows& rows, int y, float* out) const;
  bool same_size() const { return same_; }

 private:
  const float* source_row(Rows& rows, int y) const;

  const raster::Surface& src_;
  int dw_, dh_;
  bool same_;
  std::vector<int> x0_, x1_;
  std::vector<float> wx_;
};

}  // namespace kestrava::render
