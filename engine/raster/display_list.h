#pragma once
// A frame's drawing as plain data: commands recorded in draw order, then executed band by band on
// the thread pool. Each command owns (shares) what it draws, so a list outlives the scene that made it.
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/raster/quad.h"
#include "engine/raster/text_draw.h"
#include "engine/raster/texture.h"
#include "engine/raster/thread_pool.h"

namespace kestrava::raster {

struct QuadCommand {
  QuadDraw draw;  // its texture, mask, gradient and tone pointers are set from the fields below
  std::shared_ptr<const Texture> texture;         // mip-mapped picture, or
  std::shared_ptr<const Surface> single_texture;  // one level (a render texture, say)
  std::shared_ptr<const Surface> mask_picture;    // with mask_to_picture: an alpha mask
  Matrix3 target_to_mask;
  std::optional<GradientEffect> gradient;
  std::optional<ToneEffect> tone;
};

struct GlyphCommand {
  GlyphRun run;
  GlyphRunDraw how;  // its mask pointer is set from the fields below
  std::shared_ptr<const Surface> mask_picture;
  Matrix3 target_to_mask;
};

struct ClearCommand {
  ColorF color{0, 0, 0, 0};
};

class DisplayList {
 public:
  void clear(const ColorF& color) { commands_.emplace_back(ClearCommand{color}); }
  void add(QuadCommand quad) { commands_.emplace_back(std::move(quad)); }
  void add(GlyphCommand glyphs) { commands_.emplace_back(std::move(glyphs)); }
  std::size_t size() const { return commands_.size(); }
  bool empty() const { return commands_.empty(); }
  void reset() { commands_.clear(); }

  // Draws every command, in order, into target; rows are split in bands over the pool.
  void execute(Surface& target, ThreadPool& pool) const;
  // The same on the calling thread only.
  void execute(Surface& target) const;
  void execute_rows(Surface& target, int row_begin, int row_end) const;

 private:
  std::vector<std::variant<ClearCommand, QuadCommand, GlyphCommand>> commands_;
};

}  // namespace kestrava::raster
