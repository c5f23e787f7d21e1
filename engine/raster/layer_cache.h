#pragma once
// A frame's unchanging bottom layer, kept from one frame to the next: the picture of a display
// list's first commands (a background, a photo that holds still) while they stay the same drawing
// (same_drawing.h), so that a frame draws only the commands above them over a copy of that picture.
//
//   raster::LayerCache layer;                      // one per target drawn into every frame
//   for (each frame) layer.execute(list, target, pool);
//
// The result is bit for bit what list.execute(target, pool) draws: each command's pixels depend only
// on the command and on the pixels under it, which the picture holds exactly. A layer is kept only
// for lists that begin with a clear (what is under them is then theirs alone) and once two frames in
// a row share their first commands besides the clear; the picture is copied in bands on the pool, but
// for what the frame's opaque quads hide.
//
// Threads: one caller at a time (the render thread). Memory: one picture of the target's size while a
// layer is kept, and the previous frame's commands (their pictures stay alive one frame longer).
#include <cstddef>
#include <vector>

#include "engine/raster/display_list.h"
#include "engine/raster/surface.h"
#include "engine/raster/thread_pool.h"

namespace kestrava::raster {

class LayerCache {
 public:
  void execute(const DisplayList& list, Surface& target, ThreadPool& pool);
  // Lets go of the picture and the commands it holds.
  void clear();
  // How many first commands the kept picture holds drawn (0: none kept).
  std::size_t kept_commands() const { return kept_; }

 private:
  std::vector<DisplayList::Command> previous_;  // the last frame's list
  std::size_t kept_ = 0;                        // how many of its first commands `picture_` holds drawn
  Surface picture_;
};

}  // namespace kestrava::raster
