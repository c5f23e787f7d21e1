#include "engine/raster/layer_cache.h"

#include <algorithm>

#include "engine/raster/same_drawing.h"

namespace kestrava::raster {

namespace {

void copy_rows(const Surface& from, Surface& to, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    if (to.format() == PixelFormat::rgba8)
      std::copy(from.row(y), from.row(y) + from.width(), to.row(y));
    else
      std::copy(from.half_row(y), from.half_row(y) + from.width() * 4, to.half_row(y));
}

}  // namespace

void LayerCache::clear() {
  previous_.clear();
  kept_ = 0;
  picture_ = Surface();
}

void LayerCache::execute(const DisplayList& list, Surface& target, ThreadPool& pool) {
  const std::vector<DisplayList::Command>& now = list.commands();
  if (target.empty() || now.empty()) return;
  if (!std::holds_alternative<ClearCommand>(now.front())) {
    // Drawn over what the target held before: nothing to keep.
    clear();
    list.execute(target, pool);
    return;
  }
  const bool fits = picture_.width() == target.width() && picture_.height() == target.height() &&
                    picture_.format() == target.format();
  // The first commands this frame shares with the last one: those worth keeping (more than a clear).
  // The picture holds the last frame's first kept_ commands, so it serves while they are shared.
  const std::size_t steady = same_first_commands(now, previous_);
  const std::size_t kept = fits && kept_ > 0 && steady >= kept_ ? kept_ : 0;
  const std::size_t keep = steady >= 2 && steady > kept ? steady : kept;
  if (keep == 0) {
    picture_ = Surface();
    list.execute(target, pool);
  } else if (keep == kept) {
    pool.run_bands(target.height(), [&](int y0, int y1) { list.execute_rows(target, y0, y1, kept, now.size(), &picture_); });
  } else {
    // The kept layer grows (or is new): draw up to its new top, keep that, then draw the rest.
    if (!fits) picture_ = Surface(target.width(), target.height(), target.format());
    pool.run_bands(target.height(), [&](int y0, int y1) {
      list.execute_rows(target, y0, y1, kept, keep, kept > 0 ? &picture_ : nullptr);
      copy_rows(target, picture_, y0, y1);
      list.execute_rows(target, y0, y1, keep, now.size(), nullptr);
    });
  }
  kept_ = keep;
  previous_ = now;
}

}  // namespace kestrava::raster
