#pragma once
// A frame's drawing as plain data: commands recorded in draw order, then executed band by band on
// the thread pool. Each command owns (shares) what it draws, so a list outlives the scene that made it.
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/raster/quad.h"
#include "engine/raster/text_draw.h"
#include "engine/raster/texture.h"
#include "engine/raster/thread_pool.h"

namespace kestrava::raster {

// A mask picture with its map from target pixels; commands inside nested masks carry the outer ones.
struct MaskLayer {
  std::shared_ptr<const Surface> picture;
  Matrix3 target_to_mask;
};

struct QuadCommand {
  QuadDraw draw;  // its texture, mask, gradient and tone pointers are set from the fields below
  std::shared_ptr<const Texture> texture;         // mip-mapped picture, or
  std::shared_ptr<const Surface> single_texture;  // one level (a render texture, say)
  std::shared_ptr<const Surface> mask_picture;    // with mask_to_picture: an alpha mask
  Matrix3 target_to_mask;
  std::vector<MaskLayer> outer_masks;  // the masks around mask_picture, innermost first; each clips too
  std::optional<GradientEffect> gradient;
  std::optional<ToneEffect> tone;
};

struct GlyphCommand {
  GlyphRun run;
  GlyphRunDraw how;  // its mask pointer is set from the fields below
  std::shared_ptr<const Surface> mask_picture;
  Matrix3 target_to_mask;
  std::vector<MaskLayer> outer_masks;
};

// A command that draws itself band by band (a particle system's sprite batch, say). It must touch
// only rows [row_begin, row_end) and give each pixel a value that does not depend on the bands.
struct BandCommand {
  std::function<void(Surface& target, int row_begin, int row_end)> draw;
};

struct ClearCommand {
  ColorF color{0, 0, 0, 0};
};

class DisplayList {
 public:
  using Command = std::variant<ClearCommand, QuadCommand, GlyphCommand, BandCommand>;

  void clear(const ColorF& color) { commands_.emplace_back(ClearCommand{color}); }
  void add(QuadCommand quad) { commands_.emplace_back(std::move(quad)); }
  void add(GlyphCommand glyphs) { commands_.emplace_back(std::move(glyphs)); }
  void add(BandCommand band) { commands_.emplace_back(std::move(band)); }
  std::size_t size() const { return commands_.size(); }
  bool empty() const { return commands_.empty(); }
  void reset() { commands_.clear(); }
  // The commands in draw order (benchmarks hand them to a reference compositor).
  const std::vector<Command>& commands() const { return commands_; }

  // Draws every command, in order, into target; rows are split in bands over the pool.
  void execute(Surface& target, ThreadPool& pool) const;
  // The same on the calling thread only.
  void execute(Surface& target) const;
  void execute_rows(Surface& target, int row_begin, int row_end) const;
  // Rows [row_begin, row_end) of commands [first, last) only: over `base` (a picture of the target's
  // size and format, which the caller checks; copied in first but where the range's opaque quads hide
  // it) when given, else over the target as it is.
  void execute_rows(Surface& target, int row_begin, int row_end, std::size_t first, std::size_t last,
                    const Surface* base) const;

 private:
  std::vector<Command> commands_;
};

}  // namespace kestrava::raster
