/*
 * Turns a sprite's area of a texture and an element's layout into one finished picture, and
 * remembers recent results. A request is checked, its device size is worked out and the cache is
 * searched; on a miss nine cells are laid out from cuts in pixels and matching cuts in texture
 * coordinates, and drawn as textured quads. Only the middle cell repeats when the layout is tiled;
 * the edges stretch. The cache is shared by all callers behind a mutex and refers to textures
 * weakly, so it does not keep them alive.
 */
#include "engine/render/sliced_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/raster/clamp_cast.h"

namespace kestrava::render {

namespace {

constexpr int kMaxSide = 4096;
constexpr long kMaxTiles = 16384;

void draw_cell(raster::Surface& pic, const raster::Texture& tex, raster::RectF px, raster::RectF uv) {
  // A zero border gives a cell without area, and borders that meet or cross in the texture give an
  // empty or reversed uv range; neither is drawn.
  if (px.x1 <= px.x0 || px.y1 <= px.y0 || uv.x1 <= uv.x0 || uv.y1 <= uv.y0) return;
  raster::QuadDraw d;
  d.rect = px;
  d.uv = uv;
  d.texture = tex.view();
  raster::draw_quad(pic, d);
}

raster::Surface lay_out(const raster::Texture& tex, const SlicedLayout& l, int w, int h) {
  raster::Surface pic(w, h);
  pic.clear_transparent();
  const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
  // Taken from the final size, not from pixels_per_unit, so the layout still fills the picture
  // when a side was rounded up or capped: 10000 units capped to 4096 pixels give 0.4096.
  const float sx = w / l.width, sy = h / l.height;  // picture pixels per unit
  // Border sizes in picture pixels; borders wider than the element shrink together.
  float left = l.border[0] * l.units_per_texel * sx, right = l.border[2] * l.units_per_texel * sx;
  float top = l.border[3] * l.units_per_texel * sy, bottom = l.border[1] * l.units_per_texel * sy;
  // With w = 100, left = 80 and right = 120, k is 0.5 and the borders become 40 and 60, leaving no
  // middle.
  if (left + right > w) {
    const float k = w / (left + right);
    left *= k;
    right *= k;
  }
  if (top + bottom > h) {
    const float k = h / (top + bottom);
    top *= k;
    bottom *= k;
  }
  // Neighbouring cells share these rounded cuts, so they meet without a gap or an overlap.
  const std::array<float, 4> xs{0, std::round(left), std::round(w - right), static_cast<float>(w)};
  const std::array<float, 4> ys{0, std::round(top), std::round(h - bottom), static_cast<float>(h)};
  const std::array<float, 4> us{l.uv.x0, l.uv.x0 + l.border[0] / tw, l.uv.x1 - l.border[2] / tw, l.uv.x1};
  const std::array<float, 4> vs{l.uv.y0, l.uv.y0 + l.border[3] / th, l.uv.y1 - l.border[1] / th, l.uv.y1};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const raster::RectF px{xs[c], ys[r], xs[c + 1], ys[r + 1]};
      const raster::RectF uv{us[c], vs[r], us[c + 1], vs[r + 1]};
      if (!(l.tiled && r == 1 && c == 1)) {
        draw_cell(pic, tex, px, uv);
        continue;
      }
      // The middle repeats at the sprite's own size, from its lower-left corner; the last tiles
      // of a row or column are cut.
      const float span_w = px.x1 - px.x0, span_h = px.y1 - px.y0;
      double tile_w = (uv.x1 - uv.x0) * tw * l.units_per_texel * sx, tile_h = (uv.y1 - uv.y0) * th * l.units_per_texel * sy;
      if (!(tile_w > 0) || !(tile_h > 0) || !(span_w > 0) || !(span_h > 0)) continue;
      // Tiny tiles: at most kMaxTiles along either side, then at most kMaxTiles in all (larger tiles).
      tile_w = std::max(tile_w, static_cast<double>(span_w) / kMaxTiles);
      tile_h = std::max(tile_h, static_cast<double>(span_h) / kMaxTiles);
      const double count = std::ceil(span_w / tile_w) * std::ceil(span_h / tile_h);
      if (count > kMaxTiles) {
        // The square root spreads the reduction over both sides: 256 x 256 tiles are 65536, four
        // times the limit, so k = 2 and 128 x 128 remain.
        const double k = std::sqrt(count / kMaxTiles);
        tile_w *= k;
        tile_h *= k;
      }
      // Counted, not stepped: adding a small tile to a large coordinate may not move it.
      const int rows = raster::clamp_cast(std::ceil(span_h / tile_h), 1, static_cast<int>(kMaxTiles));
      const int columns = raster::clamp_cast(std::ceil(span_w / tile_w), 1, static_cast<int>(kMaxTiles));
      for (int row = 0; row < rows; ++row) {
        const float y1 = static_cast<float>(px.y1 - row * tile_h);
        const float y0 = static_cast<float>(std::max<double>(px.y0, px.y1 - (row + 1) * tile_h));
        if (!(y1 > y0)) continue;
        // A cut tile keeps its lower part at unchanged scale: 16 pixels left of 64 show the bottom
        // quarter of the uv range.
        const float v0 = static_cast<float>(uv.y1 - (uv.y1 - uv.y0) * (y1 - y0) / tile_h);
        for (int column = 0; column < columns; ++column) {
          const float x0 = static_cast<float>(px.x0 + column * tile_w);
          const float x1 = static_cast<float>(std::min<double>(px.x1, px.x0 + (column + 1) * tile_w));
          if (!(x1 > x0)) continue;
          const float u1 = static_cast<float>(uv.x0 + (uv.x1 - uv.x0) * (x1 - x0) / tile_w);
          draw_cell(pic, tex, {x0, y0, x1, y1}, {uv.x0, v0, u1, uv.y1});
        }
      }
    }
  return pic;
}

// Expired entries are erased before each search, so a new texture at a reused address cannot match
// an old entry.
struct CacheEntry {
  std::weak_ptr<const raster::Texture> texture;
  const raster::Texture* address = nullptr;
  SlicedLayout layout;
  int w = 0, h = 0;
  std::shared_ptr<const raster::Surface> picture;
};

bool same(const SlicedLayout& a, const SlicedLayout& b) {
  return a.uv == b.uv && std::memcmp(a.border, b.border, sizeof a.border) == 0 && a.units_per_texel == b.units_per_texel &&
         a.tiled == b.tiled;
}

}  // namespace

std::shared_ptr<const raster::Surface> sliced_picture(const std::shared_ptr<const raster::Texture>& texture,
                                                      const SlicedLayout& l) {
  // The negated comparisons also turn away NaN.
  if (!texture || texture->levels.empty() || texture->width() <= 0 || !(l.width > 0) || !(l.height > 0) ||
      !(l.pixels_per_unit > 0) || !(l.units_per_texel > 0) || !std::isfinite(l.width * l.pixels_per_unit) ||
      !std::isfinite(l.height * l.pixels_per_unit))
    return nullptr;
  const int w = raster::clamp_cast(std::ceil(static_cast<double>(l.width) * l.pixels_per_unit), 1, kMaxSide);
  const int h = raster::clamp_cast(std::ceil(static_cast<double>(l.height) * l.pixels_per_unit), 1, kMaxSide);
  static std::mutex mutex;
  static std::vector<CacheEntry> cache;
  std::lock_guard lock(mutex);
  std::erase_if(cache, [](const CacheEntry& e) { return e.texture.expired(); });
  for (const CacheEntry& e : cache)
    if (e.address == texture.get() && e.w == w && e.h == h && same(e.layout, l)) return e.picture;
  auto picture = std::make_shared<const raster::Surface>(lay_out(*texture, l, w, h));
  // The entry added first goes first, however recently it was used; callers holding its picture
  // keep it through their own pointer.
  if (cache.size() >= 32) cache.erase(cache.begin());
  cache.push_back({texture, texture.get(), l, w, h, picture});
  return picture;
}

}  // namespace kestrava::render
