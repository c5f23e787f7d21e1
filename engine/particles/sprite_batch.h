#pragma once
// Many small sprites of one picture and blend mode, drawn band by band. Particles are thousands of
// sprites a few pixels across, where a general quad's per-draw set-up and edge coverage would cost
// more than its pixels; here each sprite is an affine map from pixels to texels of a copy of the
// picture framed by one transparent texel, so every tap is inside and the sprite's edges fade
// smoothly without coverage.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/blend.h"
#include "engine/raster/display_list.h"
#include "engine/raster/quad.h"
#include "engine/raster/surface.h"
#include "engine/raster/texture.h"

namespace kestrava::particles {

struct SpritePlacement {
  float cx = 0, cy = 0;  // centre, target pixels
  float ax = 1, ay = 0;  // the sprite's width as a vector (its left edge to its right edge)
  float bx = 0, by = 1;  // its height as a vector (top edge to bottom edge)
  raster::ColorF tint;   // straight colour, multiplied over the picture
};

class SpriteBatch {
 public:
  SpriteBatch(std::shared_ptr<const raster::Texture> texture, raster::RectF uv, raster::BlendMode blend);

  // False (nothing added) when the sprite is degenerate, invisible or off a target of that size.
  bool add(const SpritePlacement& sprite, int target_width, int target_height);
  std::size_t size() const { return sprites_.size(); }

  // Limits every sprite to `clip` (target pixels) and to the mask pictures (innermost first), as UI
  // inside masks is limited.
  void set_clip(std::optional<raster::RectI> clip, std::vector<raster::MaskLayer> masks);

  // Rows [row_begin, row_end) of every sprite, in the order added. A pixel's value never depends on
  // the band split.
  void draw_rows(raster::Surface& target, int row_begin, int row_end) const;

 private:
  static constexpr int kSliceRows = 32;
  struct Prepared {
    int top, bottom, left, right;  // pixel box, half-open
    int level;
    double m[6];                   // pixel centre to texel (at its level), affine
    double inv_m0, inv_m3;         // their x steps' reciprocals
    std::uint16_t tint[4];         // premultiplied factors, 256 = 1
  };
  std::shared_ptr<const raster::Texture> texture_;
  std::shared_ptr<const std::vector<raster::Surface>> framed_;  // the levels, each framed
  raster::RectF uv_;
  raster::BlendMode blend_;
  std::vector<Prepared> sprites_;
  std::optional<raster::RectI> clip_;
  std::vector<raster::MaskLayer> masks_;
  // Sprites by slices of kSliceRows rows, in the order added: a slice of the target stays in cache
  // while every sprite on it draws.
  std::vector<std::vector<std::uint32_t>> slices_;
};

}  // namespace kestrava::particles
