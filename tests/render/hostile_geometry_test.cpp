// Positions, sizes and scales of any value (huge, infinite, not a number, vanishing) draw nothing or
// clip: never outside the element's own region, never out of the surface's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "engine/render/renderer.h"
#include "engine/render/text_fonts.h"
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

enum class Element { image, raw_image, text, particle, sliced_image, tiled_image, masked_image, covering_image, covering_mask };
enum class Attribute { x_position, y_position, size, width, scale, rotation };

const char* name_of(Element e) {
  switch (e) {
    case Element::image: return "Image";
    case Element::raw_image: return "RawImage";
    case Element::text: return "Text";
    case Element::particle: return "particle";
    case Element::sliced_image: return "sliced Image";
    case Element::tiled_image: return "tiled Image";
    case Element::masked_image: return "Image under a Mask and a RectMask";
    case Element::covering_image: return "covering Image with a focus of no number";
    case Element::covering_mask: return "Image under a covering Mask";
  }
  return "";
}
const char* name_of(Attribute a) {
  switch (a) {
    case Attribute::x_position: return "x position";
    case Attribute::y_position: return "y position";
    case Attribute::size: return "size";
    case Attribute::width: return "width";
    case Attribute::scale: return "scale";
    case Attribute::rotation: return "rotation";
  }
  return "";
}
bool is_position(Attribute a) { return a == Attribute::x_position || a == Attribute::y_position; }
bool is_picture(Element e) { return e != Element::text && e != Element::particle; }

// Far out, a side of 256 keeps the corners apart in float (whose step there is 256), so the quad
// is not empty and reaches its set-up; otherwise a side that fits the screen.
float side_for(Attribute a) { return is_position(a) ? 256 : 20; }

AssetRef<Texture> white_texture() {
  auto t = std::make_shared<Texture>();
  t->width = t->height = 4;
  t->rgba.assign(4 * 4 * 4, 255);
  return t;
}

AssetRef<Sprite> white_sprite(float pixels_per_unit = 100) {
  auto s = Sprite::create(white_texture(), {0.5f, 0.5f}, pixels_per_unit);
  s->border = {1, 1, 1, 1};
  return s;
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

struct Drawn {
  int lit = 0, outside = 0;
};

// What the last frame changed on the screen, and how much of it lies outside r.
Drawn drawn_against(const Region& r) {
  const raster::Surface& s = render::screen_surface();
  Drawn d;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool changed = s.row(y)[x] != kBackground;
      d.lit += changed;
      d.outside += changed && !r.contains(x, y);
    }
  return d;
}

class HostileGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  testing::TestEngine engine_;

  static void start() {
    rendering::set_screen_size(kWidth, kHeight);
    scenes::create_object("Main Camera").add_component<Camera>()->backgroundColor = {0, 0, 0, 1};
  }

  static SceneObject& canvas() {
    SceneObject& canvas = scenes::create_object("Canvas", nullptr, true);
    canvas.add_component<Canvas>()->referenceResolution = {kWidth, kHeight};
    return canvas;
  }

  // A UI object at (x, y) from its parent's lower-left corner, w x h, pivot at its lower left.
  static SceneObject& box(SceneObject& parent, Vec2 at, Vec2 size) {
    SceneObject& o = scenes::create_object("Element", &parent, true);
    RectTransform* rt = o.rect_transform();
    rt->anchor_min = rt->anchor_max = {0, 0};
    rt->pivot = {0, 0};
    rt->rect_position = at;
    rt->size_offset = size;
    return o;
  }

  // One element under a canvas whose units are pixels, with `value` as its position, size, scale or
  // rotation.
  static void place(Element e, Attribute a, float value) {
    const float side = side_for(a);
    const bool sized = e != Element::particle;
    const Vec2 at{a == Attribute::x_position ? value : kAt, a == Attribute::y_position ? value : kAt};
    const Vec2 size = sized && a == Attribute::size    ? Vec2{value, value}
                      : sized && a == Attribute::width ? Vec2{value, side}
                                                       : Vec2{side, side};
    SceneObject& o = box(canvas(), at, size);
    if (a == Attribute::scale) o.transform().set_local_scale({value, value, 1});
    if (a == Attribute::rotation) o.transform().set_local_euler_angles({0, 0, value});
    switch (e) {
      case Element::image: o.add_component<Image>()->color = {1, 1, 1, 1}; break;
      case Element::raw_image: o.add_component<RawImage>()->texture = white_texture(); break;
      case Element::sliced_image:
      case Element::tiled_image: {
        auto* img = o.add_component<Image>();
        img->sprite = white_sprite();
        img->type = e == Element::sliced_image ? ImageType::Sliced : ImageType::Tiled;
        break;
      }
      case Element::covering_image: {
        // A picture four times as wide as high, so the crop has work to do on any shape.
        auto* img = o.add_component<Image>();
        img->sprite = Sprite::create(white_texture(), Rect{0, 0, 4, 1}, {0.5f, 0.5f}, 100);
        img->pictureFit = PictureFit::Cover;
        img->pictureFocus = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
        break;
      }
      case Element::masked_image:
      case Element::covering_mask: {
        o.add_component<RectMask>();
        auto* shape = o.add_component<Image>();
        shape->sprite = white_sprite();
        if (e == Element::covering_mask) {
          shape->sprite = Sprite::create(white_texture(), Rect{0, 0, 1, 4}, {0.5f, 0.5f}, 100);
          shape->pictureFit = PictureFit::Cover;
          shape->pictureFocus = {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
        }
        o.add_component<Mask>()->showMaskGraphic = false;
        SceneObject& inside = scenes::create_object("Inside", &o, true);
        RectTransform* rt = inside.rect_transform();
        rt->anchor_min = {0, 0};
        rt->anchor_max = {1, 1};
        rt->size_offset = {0, 0};
        inside.add_component<Image>()->color = {1, 1, 1, 1};
        break;
      }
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
    const double reach = e == Element::text ? 24 : 0;
    if (e == Element::particle) {
      // A sprite centred on the object's origin, at most half the screen's height across (turned,
      // its corners reach sqrt 2 further).
      double side = a == Attribute::size ? v : a == Attribute::scale ? v * 10.0 : 10.0;
      if (std::isnan(side)) return {};
      side = std::min(std::abs(side), 0.5 * kHeight) * std::sqrt(2.0);
      return region_of(x - side, x + side, y - side, y + side, 0);
    }
    if (a == Attribute::rotation) {
      // Turned about its lower-left corner: within the circle through the far corner.
      const double r = side_for(a) * std::sqrt(2.0);
      return region_of(x - r, x + r, y - r, y + r, reach);
    }
    double extent_x = side_for(a), extent_y = side_for(a);
    if (a == Attribute::size) extent_x = extent_y = v;
    if (a == Attribute::width) extent_x = v;
    if (a == Attribute::scale) extent_x = extent_y = side_for(a) * v;
    return region_of(x, x + extent_x, y, y + extent_y, reach);
  }
};

TEST_F(HostileGeometryTest, HostileValuesDrawNothingOrClipToTheElementsRegion) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {2147483648.0f, static_cast<float>(-2147483649.0), 3e9f, -3e9f, 1e30f, -1e30f, FLT_MAX,
                          -FLT_MAX, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-30f, 0.0f, 1.0f, 45.0f};
  for (Element e : {Element::image, Element::raw_image, Element::text, Element::particle, Element::sliced_image,
                    Element::tiled_image, Element::masked_image, Element::covering_image, Element::covering_mask})
    for (Attribute a : {Attribute::x_position, Attribute::y_position, Attribute::size, Attribute::width,
                        Attribute::scale, Attribute::rotation})
      for (float v : values) {
        SCOPED_TRACE(std::string(name_of(e)) + " " + name_of(a) + " " + std::to_string(v));
        engine_.restart();
        start();
        place(e, a, v);
        engine::run_frame(1.0 / 30.0);
        ASSERT_EQ(render::screen_surface().width(), kWidth);
        const Drawn d = drawn_against(allowed(e, a, v));
        EXPECT_EQ(d.outside, 0) << d.lit << " pixels drawn";
        // In range, everything draws (the table checks something); far too big, pictures clip to the
        // screen (not the masked ones: their child's place, in float far out, is off by more than the screen).
        if ((a == Attribute::scale && v == 1.0f) || (a == Attribute::rotation && v == 45.0f)) {
          EXPECT_GT(d.lit, 20);
        }
        if (is_picture(e) && e != Element::masked_image && e != Element::covering_mask && (v == 2147483648.0f || v == 1e30f)) {
          const raster::Surface& s = render::screen_surface();
          if (a == Attribute::size || a == Attribute::scale) {
            EXPECT_NE(s.row(2)[kWidth - 3], kBackground) << "clipped to the screen";
            EXPECT_GT(d.lit, (kWidth - 24) * (kHeight - 24));
          } else if (a == Attribute::width) {
            EXPECT_NE(s.row(static_cast<int>(kHeight - kAt - 10))[kWidth - 3], kBackground) << "clipped to the screen";
          }
        }
      }
}

// A sprite's own scale (its pixels per unit) and an element far larger on one side than the other
// make tiles of any size: the frame still ends, and the picture stays inside its element.
TEST_F(HostileGeometryTest, TiledAndSlicedSpritesOfAnyScaleStayInsideTheirElement) {
  const float inf = std::numeric_limits<float>::infinity();
  const float scales[] = {100, 1e30f, 1e-30f, 2147483648.0f, FLT_MAX, inf, std::numeric_limits<float>::quiet_NaN()};
  const Vec2 sizes[] = {{20, 20}, {1e30f, 20}, {20, 1e30f}, {2147483648.0f, 3}, {3, 2147483648.0f}, {1e-30f, 20}};
  for (ImageType type : {ImageType::Sliced, ImageType::Tiled})
    for (float ppu : scales)
      for (Vec2 size : sizes) {
        SCOPED_TRACE(std::string(type == ImageType::Sliced ? "sliced" : "tiled") + " pixels per unit " +
                     std::to_string(ppu) + ", size " + std::to_string(size.x) + " x " + std::to_string(size.y));
        engine_.restart();
        start();
        auto* img = box(canvas(), {kAt, kAt}, size).add_component<Image>();
        img->sprite = white_sprite(ppu);
        img->type = type;
        engine::run_frame(1.0 / 30.0);
        const Drawn d = drawn_against(region_of(kAt, kAt + size.x, kAt, kAt + size.y, 0));
        EXPECT_EQ(d.outside, 0) << d.lit << " pixels drawn";
        if (ppu == 100 && size.x == 20 && size.y == 20) {
          EXPECT_GT(d.lit, 300);
        }
      }
}

// A text's scale of any magnitude costs at most what a text that fills the screen costs: the picture a
// mirrored text is drawn into covers only the part of its box on the screen, and only the glyphs
// that reach the screen are rasterised. Measured as the pixels of the frame's text pictures and the
// bytes of glyph bitmaps the frame rasterised.
TEST_F(HostileGeometryTest, TextScaledByAnyAmountDoesBoundedWork) {
  const float inf = std::numeric_limits<float>::infinity();
  const float scales[] = {-1e3f, -1e9f, 1e9f, std::numeric_limits<float>::quiet_NaN(), -300, 300, -inf, inf,
                          -1, 1};
  const std::size_t screen = static_cast<std::size_t>(kWidth) * kHeight;
  for (float v : scales) {
    SCOPED_TRACE("scale " + std::to_string(v));
    engine_.restart();
    start();
    SceneObject& o = box(canvas(), {kAt, kAt}, {side_for(Attribute::scale), side_for(Attribute::scale)});
    o.transform().set_local_scale({v, v, 1});
    auto* t = o.add_component<Text>();
    t->text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    t->fontSize = 12;
    t->color = {1, 1, 1, 1};
    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    t->verticalOverflow = VerticalWrapMode::Overflow;
    std::size_t picture_pixels = 0, glyph_pixels = 0, glyphs = 0;
    render::observe_display_lists([&](const raster::DisplayList& list, const raster::Surface&) {
      for (const auto& command : list.commands()) {
        if (const auto* q = std::get_if<raster::QuadCommand>(&command); q && q->single_texture)
          picture_pixels += static_cast<std::size_t>(q->single_texture->width()) * q->single_texture->height();
        if (const auto* g = std::get_if<raster::GlyphCommand>(&command))
          for (const auto& item : g->run.items) {
            glyph_pixels += item.bitmap->coverage.size();
            ++glyphs;
          }
      }
    });
    const std::size_t cached_before = render::fonts_for(nullptr).cached_glyph_bytes();
    engine::run_frame(1.0 / 30.0);
    render::observe_display_lists(nullptr);
    const std::size_t cached_after = render::fonts_for(nullptr).cached_glyph_bytes();
    EXPECT_LE(picture_pixels, 2 * screen);
    // A glyph as large as text may be covers the screen; more than two of them cannot both reach it.
    const std::size_t giant_glyph = static_cast<std::size_t>(raster::kMaxTextPixels * raster::kMaxTextPixels);
    EXPECT_LE(glyph_pixels, 2 * giant_glyph);
    EXPECT_LE(glyphs, 26u);
    if (cached_after >= cached_before) {
      EXPECT_LE(cached_after - cached_before, 2 * giant_glyph);
    }
    if (v == 1 || v == -1) {
      EXPECT_GT(drawn_against(allowed(Element::text, Attribute::scale, v)).lit, 20) << "in range, the text shows";
    }
  }
}

}  // namespace
}  // namespace kestrava
