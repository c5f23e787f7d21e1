/*
 * Builds a texture from one picture: it is checked, scanned for alpha below 255, moved in as level
 * 0 and, if asked, halved until both sides are 1. half_size averages packed 32-bit pixels, so
 * make_texture checks the format before calling it.
 */
#include "engine/raster/texture.h"

#include <stdexcept>

namespace kestrava::raster {

Surface half_size(const Surface& s) {
  const int w = std::max(1, (s.width() + 1) / 2), h = std::max(1, (s.height() + 1) / 2);
  Surface out(w, h);
  for (int y = 0; y < h; ++y) {
    const Pixel* r0 = s.row(std::min(2 * y, s.height() - 1));
    const Pixel* r1 = s.row(std::min(2 * y + 1, s.height() - 1));
    Pixel* o = out.row(y);
    for (int x = 0; x < w; ++x) {
      // A width of 5 gives 3 columns; the last would read source columns 4 and 5, and the clamp
      // makes it read 4 twice.
      const int xa = std::min(2 * x, s.width() - 1), xb = std::min(2 * x + 1, s.width() - 1);
      const Pixel p[4] = {r0[xa], r0[xb], r1[xa], r1[xb]};
      std::uint32_t sum_rb = 0, sum_ga = 0;
      for (Pixel q : p) {
        sum_rb += q & 0x00ff00ffu;
        sum_ga += (q >> 8) & 0x00ff00ffu;
      }
      // Sums of four bytes fit in 10 bits per lane; +2 rounds the average.
      sum_rb = ((sum_rb + 0x00020002u) >> 2) & 0x00ff00ffu;
      sum_ga = ((sum_ga + 0x00020002u) >> 2) & 0x00ff00ffu;
      o[x] = sum_rb | (sum_ga << 8);
    }
  }
  return out;
}

Texture make_texture(Surface picture, bool mipmaps) {
  if (picture.empty()) throw std::invalid_argument("texture from an empty picture");
  if (picture.format() != PixelFormat::rgba8)
    throw std::invalid_argument("texture from a half-float picture; convert it to RGBA8 first");
  Texture t;
  t.opaque = true;
  for (Pixel p : picture.pixels())
    if (alpha(p) != 255) {
      t.opaque = false;
      break;
    }
  t.levels.push_back(std::move(picture));
  // A 5 x 3 picture gets further levels of 3 x 2, 2 x 1 and 1 x 1.
  while (mipmaps && (t.levels.back().width() > 1 || t.levels.back().height() > 1))
    t.levels.push_back(half_size(t.levels.back()));
  return t;
}

std::shared_ptr<const Texture> make_shared_texture(Surface picture, bool mipmaps) {
  return std::make_shared<const Texture>(make_texture(std::move(picture), mipmaps));
}

}  // namespace kestrava::raster
