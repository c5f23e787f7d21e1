#pragma once
// Drawing one transformed, tinted quad: bilinear sampling from the mip level nearest the drawn size,
// anti-aliased edges (pixel coverage), an optional radial sector, clip rectangle and alpha mask, the
// element effects, and the blend mode. Works on a band of rows so bands can run on separate threads;
// every pixel's value depends only on its position, never on the band split.
#include <optional>
#include <span>
#include <vector>

#include "engine/raster/blend.h"
#include "engine/raster/element_effects.h"
#include "engine/raster/matrix.h"
#include "engine/raster/surface.h"
#include "engine/raster/texture.h"

namespace kestrava::raster {

struct RectF {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const RectF&, const RectF&) = default;
};

enum class Sampling { bilinear, nearest };

// A pie slice of the quad in its normalized coordinates (0..1 across the rectangle, y down): from the
// direction start_degrees (0 = +x, 90 = +y, i.e. down) sweeping sweep_degrees, clockwise on screen or not.
struct Sector {
  Point center{0.5f, 0.5f};
  float start_degrees = 0;
  float sweep_degrees = 360;
  bool clockwise = true;
};

// An alpha mask: the mask picture's alpha multiplies coverage; outside the picture coverage is 0.
// Masks nest: `outer` (a mask further up a UI tree) clips as well, and its own outer, and so on.
struct AlphaMask {
  const Surface* picture = nullptr;  // RGBA8
  Matrix3 target_to_mask;            // target pixel coordinates to mask pixel coordinates
  const AlphaMask* outer = nullptr;
};

// The coverage a mask chain leaves at target point (x, y): the product of every mask's alpha there
// (0..1), each sampled bilinearly.
float mask_coverage(const AlphaMask& mask, double x, double y);

struct QuadDraw {
  Matrix3 transform;                // local coordinates to target pixels
  RectF rect{0, 0, 1, 1};           // the quad in local coordinates
  std::span<const Surface> texture;  // mip levels (RGBA8); empty draws the tint as a solid colour
  RectF uv{0, 0, 1, 1};             // texture coordinates at rect's corners (v = 0 is the top row)
  ColorF tint{1, 1, 1, 1};          // straight colour multiplied over the picture
  BlendMode blend = BlendMode::normal;
  Sampling sampling = Sampling::bilinear;
  bool antialias = true;                // false: pixels are in or out by their centre
  std::optional<RectI> clip;            // target pixels outside are untouched
  std::optional<Sector> sector;
  const AlphaMask* mask = nullptr;
  const GradientEffect* gradient = nullptr;
  const ToneEffect* tone = nullptr;
  bool opaque_texture = false;  // every texel is opaque (lets the quad hide what is under it)
};

struct PixelSpan {
  int x0 = 0, x1 = 0;  // half-open
};

// Draws rows [row_begin, row_end) of the quad into target.
void draw_quad(Surface& target, const QuadDraw& quad, int row_begin, int row_end);
inline void draw_quad(Surface& target, const QuadDraw& quad) { draw_quad(target, quad, 0, target.height()); }
// The same, leaving out hidden[y - row_begin] on each row (pixels a later opaque quad replaces).
void draw_quad(Surface& target, const QuadDraw& quad, int row_begin, int row_end, const std::vector<PixelSpan>* hidden);

// Whether the quad writes only opaque pixels where it covers pixels whole (an opaque picture or a
// solid colour, opaque tint, normal blend, no clip, slice, mask or effects), so that nothing drawn
// before shows there.
bool can_hide(const QuadDraw& quad);
// For such a quad, each row's fully covered span in [row_begin, row_end) (empty spans otherwise).
void opaque_spans(const Surface& target, const QuadDraw& quad, int row_begin, int row_end, std::vector<PixelSpan>& spans);

// Tests compare the widest vector variant (picked at start-up) with the baseline one; both give the
// same pixels.
void set_wide_simd(bool enabled);

// The mip level a quad samples (exposed for tests): floor(log2(texels per pixel)), clamped.
int mip_level_for(const QuadDraw& quad);

}  // namespace kestrava::raster
