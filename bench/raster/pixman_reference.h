#pragma once
// The raster benchmarks' reference: a display list composited by pixman as well as pixman can do it.
// Each layer is composited over its bounding box only; rows are split in bands over our thread pool
// (each band clips every layer to its rows); photos are sampled from the mip level our raster picks;
// sources and target are in whichever of pixman's 32-bit formats draws the list fastest (timed when
// the reference is made); layers (and clears) that a later opaque layer hides whole are skipped.
// What pixman has no operation for is left out of its work and counted: band commands (particle
// sprites), gradient and tone effects, and the tint of a quad drawn through an alpha mask.
#include <pixman.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/raster/display_list.h"
#include "engine/raster/thread_pool.h"

namespace kestrava::raster::bench {

class PixmanReference {
 public:
  // Converts the list's pictures once (as our raster's textures are uploaded once) and picks the
  // format by drawing the list a few times on `pool` in each.
  PixmanReference(const DisplayList& list, int width, int height, ThreadPool& pool);
  ~PixmanReference();
  PixmanReference(const PixmanReference&) = delete;
  PixmanReference& operator=(const PixmanReference&) = delete;

  // Draws the whole list into the reference's own target.
  void draw(ThreadPool& pool);

  std::string format_name() const;
  // How many commands or effects the reference leaves out (see above).
  int left_out() const { return left_out_; }
  // Layers skipped because a later opaque layer hides them whole.
  int hidden_layers() const { return hidden_; }

 private:
  struct Build;
  struct Frame;
  std::unique_ptr<Frame> frame_;
  int width_, height_;
  int left_out_ = 0, hidden_ = 0;
};

}  // namespace kestrava::raster::bench
