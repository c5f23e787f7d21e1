#pragma once
// A texture: an RGBA8 premultiplied picture with its mip chain (each level half the previous, a 2 x 2
// box average), so pictures drawn smaller sample a level near their drawn size instead of aliasing.
#include <memory>
#include <span>
#include <vector>

#include "engine/raster/surface.h"

namespace kestrava::raster {

struct Texture {
  std::vector<Surface> levels;  // levels[0] is the full picture
  bool opaque = false;          // every pixel of level 0 has alpha 255

  int width() const { return levels.empty() ? 0 : levels[0].width(); }
  int height() const { return levels.empty() ? 0 : levels[0].height(); }
  std::span<const Surface> view() const { return levels; }
};

// Builds the texture of an RGBA8 surface; `mipmaps` false keeps level 0 only.
// Throws std::invalid_argument for an empty or half-float surface.
Texture make_texture(Surface picture, bool mipmaps = true);
std::shared_ptr<const Texture> make_shared_texture(Surface picture, bool mipmaps = true);

// The next smaller level (ceil of half each side; odd edges average what exists).
Surface half_size(const Surface& level);

}  // namespace kestrava::raster
