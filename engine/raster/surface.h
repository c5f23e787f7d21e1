#pragma once
// A surface: a width x height grid of premultiplied pixels, either RGBA8 (frames, textures), RGBA
// half-float (temporary work targets that must keep values above 1 or fine gradations) or RGBA
// unorm16 (0..65535 for 0..1: half-float work targets as the blur kernels keep them, so a chain of
// blurs converts nothing between its passes).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/raster/color.h"

namespace kestrava::raster {

enum class PixelFormat { rgba8, rgba_half, rgba_unorm16 };

struct RectI {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open: [x0, x1) x [y0, y1)
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  friend bool operator==(const RectI&, const RectI&) = default;
};
RectI intersect(const RectI& a, const RectI& b);

class Surface {
 public:
  Surface() = default;
  // Throws std::invalid_argument for negative or too large sizes.
  Surface(int width, int height, PixelFormat format = PixelFormat::rgba8);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  RectI bounds() const { return {0, 0, width_, height_}; }

  // RGBA8 rows (only for rgba8 surfaces).
  Pixel* row(int y) { return rgba8_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* row(int y) const { return rgba8_.data() + static_cast<std::size_t>(y) * width_; }
  std::vector<Pixel>& pixels() { return rgba8_; }
  const std::vector<Pixel>& pixels() const { return rgba8_; }
  // Half-float rows: four halves (R, G, B, A) per pixel (only for rgba_half surfaces).
  std::uint16_t* half_row(int y) { return half_.data() + static_cast<std::size_t>(y) * width_ * 4; }
  const std::uint16_t* half_row(int y) const {
    return half_.data() + static_cast<std::size_t>(y) * width_ * 4;
  }
  // Unorm16 rows: four values (R, G, B, A) per pixel (only for rgba_unorm16 surfaces).
  std::uint16_t* unorm16_row(int y) { return half_row(y); }
  const std::uint16_t* unorm16_row(int y) const { return half_row(y); }
  // Both 16-bit formats share their storage: a surface changes between them in place, its values
  // converted, or (when the next pass writes every pixel) left as they are.
  void convert_16bit(PixelFormat to);
  void retype_16bit(PixelFormat to);

  // Format-independent access in premultiplied floats (slow paths, kernels, tests).
  PremulF get(int x, int y) const;
  void set(int x, int y, const PremulF& c);

  void clear(const ColorF& straight_colour);
  void clear_transparent();

 private:
  int width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat::rgba8;
  std::vector<Pixel> rgba8_;
  std::vector<std::uint16_t> half_;
};

// One row as premultiplied floats (R, G, B, A per pixel; width * 4 values), either format.
void load_row(const Surface& s, int y, float* out);
// Stores a row of premultiplied floats; RGBA8 clamps to 0..1 and keeps colour within alpha, unorm16
// clamps to 0..1.
void store_row(Surface& s, int y, const float* in);

// Copies src into dst converting formats; sizes must match (throws std::invalid_argument).
void copy_surface(const Surface& src, Surface& dst);

}  // namespace kestrava::raster
