// Positions, sizes and scales of any value (huge, infinite, not a number, vanishing) draw nothing or
// clip: never outside the element's own region, never out of the surface's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "platform/particles.h"
#include "platform/rendering.h"
#include "platform/texture.h"
#include "platform/ui.h"
#include "tests/support/test_engine.h"

namespace kestrava {
namespace {

using raster::pack;
using raster::Pixel;

constexpr int kWidth = 72, kHeight = 128;
constexpr float kAt = 20;  // the element's lower-left corner, from the canvas's lower left
const Pixel kBackground = pack(0, 0, 0, 255);

enum class Element { image, raw_image, text, particle };
enum class Attribute { x_position, y_position, size, scale };

const char* name_of(Element e) {
  switch (e) {
    case Element::image: return "Image";
    case Element::raw_image: return "RawImage";
    case Element::text: return "Text";
    case Element::particle: return "particle";
  }
  return "";
}
const char* name_of(Attribute a) {
  switch (a) {
    case Attribute::x_position: return "x position";
    case Attribute::y_position: return "y position";
    case Attribute::size: return "size";
    case Attribute::scale: return "scale";
  }
  return "";
}
bool is_position(Attribute a) { return a == Attribute::x_position || a == Attribute::y_position; }

// Far out, a side of 256 keeps the corners apart in float (whose step there is 256), so the quad
// is not empty and reaches its set-up; otherwise a side that fits the screen.
float side_for(Attribute a) { return is_position(a) ? 256 : 20; }

AssetRef<Texture> white_texture() {
  auto t = std::make_shared<Texture>();
  t->width = t->height = 4;
  t->rgba.assign(4 * 4 * 4, 255);
  return t;
}

// Pixels (top-down, inclusive) the element may change; empty when x1 < x0.
struct Region {
  double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// From the spans [x_lo, x_hi] and [y_lo, y_hi] in canvas units (y up), with a margin for
// antialiasing and `reach` more to the right and downwards for glyphs that reach past their box.
Region region_of(double x_lo, double x_hi, double y_lo, double y_hi, double reach) {
  for (double v : {x_lo, x_hi, y_lo, y_hi})
    if (std::isnan(v)) return {};
  const double xa = std::min(x_lo, x_hi), xb = std::max(x_lo, x_hi);
  const double ya = std::min(y_lo, y_hi), yb = std::max(y_lo, y_hi);
  return {xa - 2, kHeight - yb - 2, xb + 2 + reach, kHeight - ya + 2 + reach};
}

class HostileGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  testing::TestEngine engine_;

  static void start() {
    rendering::set_screen_size(kWidth, kHeight);
    scenes::create_object("Main Camera").add_component<Camera>()->backgroundColor = {0, 0, 0, 1};
  }

  // One element under a canvas whose units are pixels, with `value` as its position, size or scale.
  static void place(Element e, Attribute a, float value) {
    SceneObject& canvas = scenes::create_object("Canvas", nullptr, true);
    canvas.add_component<Canvas>()->referenceResolution = {kWidth, kHeight};
    SceneObject& o = scenes::create_object("Element", &canvas, true);
    RectTransform* rt = o.rect_transform();
    rt->anchor_min = rt->anchor_max = {0, 0};
    rt->pivot = {0, 0};
    rt->rect_position = {a == Attribute::x_position ? value : kAt, a == Attribute::y_position ? value : kAt};
    const float side = side_for(a);
    rt->size_offset = a == Attribute::size && e != Element::particle ? Vec2{value, value} : Vec2{side, side};
    if (a == Attribute::scale) o.transform().set_local_scale({value, value, 1});
    switch (e) {
      case Element::image: o.add_component<Image>()->color = {1, 1, 1, 1}; break;
      case Element::raw_image: o.add_component<RawImage>()->texture = white_texture(); break;
      case Element::text: {
        auto* t = o.add_component<Text>();
        t->text = "Ab";
        t->fontSize = 12;
        t->color = {1, 1, 1, 1};
        t->horizontalOverflow = HorizontalWrapMode::Overflow;
        t->verticalOverflow = VerticalWrapMode::Overflow;
        break;
      }
      case Element::particle: {
        auto* ps = o.add_component<ParticleSystem>();
        ps->emission.rate_over_time = 0;
        ps->emission.bursts = {{0, 1}};
        ps->main.start_speed = 0;
        ps->main.start_size = a == Attribute::size ? value : 10.0f;
        ps->main.start_color = Color{1, 1, 1, 1};
        ps->shape.enabled = false;
        auto* r = o.add_component<ParticleRenderer>();
        r->texture = white_texture();
        r->blend = ParticleBlend::alpha_blended;
        break;
      }
    }
  }

  static Region allowed(Element e, Attribute a, float value) {
    const double v = value;
    const double x = a == Attribute::x_position ? v : kAt, y = a == Attribute::y_position ? v : kAt;
    if (e == Element::particle) {
      // A sprite centred on the object's origin, at most half the screen's height across.
      double side = a == Attribute::size ? v : a == Attribute::scale ? v * 10.0 : 10.0;
      if (std::isnan(side)) return {};
      side = std::min(std::abs(side), 0.5 * kHeight);
      return region_of(x - side, x + side, y - side, y + side, 0);
    }
    double extent = side_for(a);
    if (a == Attribute::size) extent = v;
    if (a == Attribute::scale) extent = side_for(a) * v;
    return region_of(x, x + extent, y, y + extent, e == Element::text ? 24 : 0);
  }
};

TEST_F(HostileGeometryTest, HostileValuesDrawNothingOrClipToTheElementsRegion) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {2147483648.0f, -2147483648.0f, 3e9f, -3e9f, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, inf, -inf,
                          std::numeric_limits<float>::quiet_NaN(), 1e-30f, 0.0f, 1.0f};
  for (Element e : {Element::image, Element::raw_image, Element::text, Element::particle})
    for (Attribute a : {Attribute::x_position, Attribute::y_position, Attribute::size, Attribute::scale})
      for (float v : values) {
        SCOPED_TRACE(std::string(name_of(e)) + " " + name_of(a) + " " + std::to_string(v));
        engine_.restart();
        start();
        place(e, a, v);
        engine::run_frame(1.0 / 30.0);
        const raster::Surface& s = render::screen_surface();
        ASSERT_EQ(s.width(), kWidth);
        const Region r = allowed(e, a, v);
        int outside = 0, lit = 0;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const bool changed = s.row(y)[x] != kBackground;
            lit += changed;
            outside += changed && !r.contains(x, y);
          }
        EXPECT_EQ(outside, 0) << lit << " pixels drawn";
        // In range, everything draws (the table checks something); far too big, images clip to the screen.
        if (a == Attribute::scale && v == 1.0f) {
          EXPECT_GT(lit, 20);
        }
        if (e != Element::text && e != Element::particle && !is_position(a) &&
            (v == 2147483648.0f || v == 1e30f)) {
          EXPECT_NE(s.row(2)[kWidth - 3], kBackground) << "clipped to the screen";
          EXPECT_GT(lit, (kWidth - 24) * (kHeight - 24));
        }
      }
}

}  // namespace
}  // namespace kestrava
