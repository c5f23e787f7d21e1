#pragma once
// Per-pixel operations on one drawn element: the UI gradient (colours multiplied over the element's
// rectangle) and the UI tone (grayscale, sepia, negative, mixed in by a factor).
#include "engine/raster/color.h"
#include "engine/raster/matrix.h"

namespace kestrava::raster {

enum class GradientKind { two_colors, four_colors };

struct GradientEffect {
  GradientKind kind = GradientKind::two_colors;
  // Two colours: color1 at the start of the gradient axis, color2 at its end. Four colours: the
  // corners top-left, top-right, bottom-left, bottom-right.
  ColorF color1{1, 1, 1, 1}, color2{1, 1, 1, 1}, color3{1, 1, 1, 1}, color4{1, 1, 1, 1};
  float offset = 0;            // shifts a two-colour gradient along its axis (-1 .. 1)
  Point offset2{0, 0};         // shifts a four-colour gradient horizontally and vertically (-1 .. 1)
  float rotation_degrees = 0;  // axis direction; 0 runs left to right, 90 top to bottom
};

// Evaluates a gradient at normalized element coordinates (0..1, y down); built once per draw.
class GradientSampler {
 public:
  explicit GradientSampler(const GradientEffect& g);
  ColorF at(float s, float t) const;  // straight alpha
  // The premultiplied pixel p multiplied by the gradient colour at (s, t).
  Pixel apply(Pixel p, float s, float t) const;
  // apply() over n pixels in place, pixel i at (s[i], t[i]); the same pixels, several at a time.
  void apply_span(Pixel* pixels, int n, const float* s, const float* t) const;
  // Whether every colour it mixes has alpha 1, so that opaque pixels stay opaque.
  bool opaque() const;

 private:
  GradientEffect g_;
  float cos_ = 1, sin_ = 0, extent_ = 1;
};

enum class ToneKind { none, grayscale, sepia, negative };

struct ToneEffect {
  ToneKind kind = ToneKind::none;
  float factor = 1;  // 0 leaves the pixel, 1 applies the tone fully; clamped to 0..1
};

// Applies a tone to a premultiplied pixel.
Pixel apply_tone(const ToneEffect& tone, Pixel p);

}  // namespace kestrava::raster
