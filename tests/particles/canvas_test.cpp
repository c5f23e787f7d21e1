// Particle systems, lights and flares inside a canvas, drawn by the renderer in tree order with the UI.
#include <gtest/gtest.h>

#include "common/frame_time.h"
#include "common/random.h"
#include "engine/render/render_images.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "platform/lights.h"
#include "platform/particles.h"
#include "platform/rendering.h"
#include "platform/texture.h"
#include "platform/ui.h"
#include "tests/support/test_engine.h"
#include "tests/support/scene_builders.h"

namespace kestrava {
namespace {

using raster::pack;

// Draws small scenes through the real frame loop and checks single pixels of the result. SetUp
// builds a 72 x 128 screen with a camera and a canvas of the same size, so one canvas unit is one
// pixel; a test then adds boxes, particles, lights or masks, calls frame() and reads colours with
// screen(). Canvas positions count up from the lower-left corner while screen rows count down from
// the top, hence the 127 - y in the checks. Nothing shows in screen() until a frame has run.
class CanvasParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    random::seed(11);
    rendering::set_screen_size(72, 128);
    auto* cam = scenes::create_object("Main Camera").add_component<Camera>();
    // Opaque black makes an uncovered pixel exactly pack(0, 0, 0, 255), which the mask and camera
    // tests compare against.
    cam->backgroundColor = {0, 0, 0, 1};
    canvas = &scenes::create_object("Canvas", nullptr, true);
    canvas->add_component<Canvas>()->referenceResolution = {72, 128};
  }
  testing::TestEngine engine_;
  // Advances by a thirtieth of a second, enough for the burst at time 0 to fire, so one call after
  // building the scene is sufficient.
  static void frame() { engine::run_frame(1.0 / 30.0); }
  static raster::Pixel screen(int x, int y) { return render::screen_surface().row(y)[x]; }

  // A UI object whose origin sits at (x, y) from the canvas's lower-left corner, w x h.
  SceneObject& box(const std::string& name, float x, float y, float w, float h) {
    return testing::box(*canvas, name, x, y, w, h);
  }
  // One still, square particle of `size` at the object's origin, drawn with a solid picture.
  ParticleSystem& still_particle(SceneObject& o, float size, Color colour) {
    auto* ps = o.add_component<ParticleSystem>();
    // No steady rate and one burst of one particle at time 0. With no speed and no emitter shape
    // it is born at the object's origin and stays there, so its square can be worked out by hand:
    // size 20 at (36, 64) spans x 26 to 46 and y 54 to 74.
    ps->emission.rate_over_time = 0;
    ps->emission.bursts = {{0, 1}};
    ps->main.start_speed = 0;
    ps->main.start_size = size;
    ps->main.start_color = colour;
    ps->shape.enabled = false;
    auto* r = o.add_component<ParticleRenderer>();
    auto t = std::make_shared<Texture>();
    t->width = t->height = 8;
    // Opaque white, so the drawn pixel is the start colour times the material's tint and can be
    // compared exactly.
    t->rgba.assign(8 * 8 * 4, 255);
    r->texture = t;
    r->blend = ParticleBlend::alpha_blended;
    return *ps;
  }
  SceneObject* canvas = nullptr;
};

TEST_F(CanvasParticlesTest, ParticlesDrawBetweenTheUiBeforeAndAfterThem) {
  box("Back", 0, 0, 72, 128).add_component<Image>()->color = {1, 0, 0, 1};
  still_particle(box("Sparks", 36, 64, 0, 0), 20, {0, 1, 0, 1});
  // Covers x 36 to 56, the right half of the particle. Column 30 therefore shows the particle over
  // the red image, and column 40 shows this image over the particle. Creation order is the tree
  // order here, so swapping these lines changes the result.
  box("Front", 36, 54, 20, 20).add_component<Image>()->color = {0, 0, 1, 1};
  frame();
  EXPECT_EQ(screen(30, 127 - 64), pack(0, 255, 0, 255)) << "the particle covers the image before it";
  EXPECT_EQ(screen(40, 127 - 60), pack(0, 0, 255, 255)) << "the image after it covers the particle";
  EXPECT_EQ(screen(5, 5), pack(255, 0, 0, 255));
}

TEST_F(CanvasParticlesTest, MaterialTintAndTimeScaleZero) {
  ParticleSystem& ps = still_particle(box("Sparks", 36, 64, 0, 0), 20, {1, 1, 1, 1});
  auto* r = ps.object().get_component<ParticleRenderer>();
  // White times this tint leaves the tint itself: 0.5 * 255 is 127.5, which is expected as 128.
  r->material()->set_color("_TintColor", {1, 0.5f, 0, 1});
  frame();
  EXPECT_EQ(screen(36, 127 - 64), pack(255, 128, 0, 255));
  ps.main.start_speed = 100;
  ps.main.gravity = 0;
  // The particle already alive was born with speed 0, so it is removed and a new one is emitted
  // with the speed set above.
  ps.clear();
  ps.emit(1);
  time::set_scale(0);
  frame();
  const raster::Pixel frozen = screen(36, 127 - 64);
  frame();
  frame();
  EXPECT_EQ(screen(36, 127 - 64), frozen) << "time scale 0 holds the particle where it is";
}

TEST_F(CanvasParticlesTest, LightAndFlareGlowAdditivelyOverTheUi) {
  box("Back", 0, 0, 72, 128).add_component<Image>()->color = {0.2f, 0.2f, 0.2f, 1};
  auto* light = box("Lamp", 20, 64, 0, 0).add_component<Light>();
  light->color = {1, 0, 0, 1};
  light->range = 10;
  light->intensity = 1;
  auto* flare = box("Flare", 52, 64, 0, 0).add_component<LensFlare>();
  flare->size = 8;
  frame();
  // The middle of the lamp. The plain background is sampled at (5, 5), far from both glows, so the
  // checks need no exact value for the 0.2 grey.
  const raster::Pixel lit = screen(20, 127 - 64);
  EXPECT_GT(raster::red(lit), 200u);
  EXPECT_EQ(raster::green(lit), raster::green(screen(5, 5))) << "red light adds only red";
  EXPECT_GT(raster::green(screen(52, 127 - 64)), 100u) << "the white flare brightens its place";
  // At zero strength the next frame must match the background exactly, which also shows that no
  // glow is left over from the frame before.
  light->intensity = 0;
  flare->brightness = 0;
  frame();
  EXPECT_EQ(screen(20, 127 - 64), screen(5, 5));
  EXPECT_EQ(screen(52, 127 - 64), screen(5, 5));
}

// A picture whose left half (columns below `split` of 8) is opaque and the rest transparent, or its
// top half when `rows`.
AssetRef<Sprite> half_picture(bool rows) {
  auto t = std::make_shared<Texture>();
  t->width = t->height = 8;
  t->rgba.assign(8 * 8 * 4, 255);
  // The cut is fixed at 4 of 8 and touches only the alpha byte: x = 5, y = 2 clears byte (2 * 8 +
  // 5) * 4 + 3 = 87. The colour stays white.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if ((rows ? y : x) >= 4) t->rgba[(y * 8 + x) * 4 + 3] = 0;
  return Sprite::create(t);
}

TEST_F(CanvasParticlesTest, MasksAroundParticlesClipThem) {
  SceneObject& frame_obj = box("Frame", 0, 0, 72, 128);
  auto* pic = frame_obj.add_component<Image>();
  pic->sprite = half_picture(false);
  // The white picture still clips but is not drawn itself, so the hidden half shows the black
  // background. Stretched over 72 pixels, its opaque half ends at x = 36, the particle's centre.
  frame_obj.add_component<Mask>()->showMaskGraphic = false;
  SceneObject& sparks = scenes::create_object("Sparks", &frame_obj, true);
  RectTransform* rt = sparks.rect_transform();
  rt->anchor_min = rt->anchor_max = {0, 0};
  rt->rect_position = {36, 64};
  still_particle(sparks, 40, {0, 1, 0, 1});
  auto* glow = box("Glow", 0, 0, 72, 64).add_component<RectMask>();  // the canvas's lower half
  SceneObject& lit = scenes::create_object("Lit", &glow->object(), true);
  lit.rect_transform()->anchor_min = lit.rect_transform()->anchor_max = {0, 0};
  // On the upper edge of the rectangle mask. The two glow checks lie 4 pixels below and 4 above
  // this centre, so only the mask can make them differ.
  lit.rect_transform()->rect_position = {60, 64};
  auto* light = lit.add_component<Light>();
  light->color = {1, 0, 0, 1};
  light->range = 30;
  frame();
  EXPECT_EQ(screen(26, 127 - 64), pack(0, 255, 0, 255)) << "inside the mask's opaque half";
  EXPECT_EQ(screen(46, 127 - 64), pack(0, 0, 0, 255)) << "the mask's transparent half hides the particle";
  EXPECT_GT(raster::red(screen(60, 127 - 60)), 0u) << "the glow inside the rectangle mask";
  EXPECT_EQ(screen(60, 127 - 68), pack(0, 0, 0, 255)) << "the rectangle mask cuts the glow";
}

TEST_F(CanvasParticlesTest, CamerasDrawParticlesOutsideCanvases) {
  Camera* cam = scenes::find_component<Camera>();
  cam->orthographicSize = 64;  // one unit a pixel on the 128-pixel-high screen
  // World x 100 now falls on column 36 and world y 0 on row 64, so a particle at (100, 10) is
  // centred at row 54.
  cam->object().transform().set_position({100, 0, 0});
  SceneObject& seen = scenes::create_object("Seen");
  seen.transform().set_position({100, 10, 0});
  still_particle(seen, 20, {0, 1, 0, 1});
  SceneObject& hidden = scenes::create_object("Hidden");
  hidden.transform().set_position({100, 10, 0});
  still_particle(hidden, 20, {1, 0, 0, 1});
  // It shares its place with the green particle, so the check there would catch red drawn over it.
  hidden.set_active(false);
  // The camera's view: the UI covers the scene behind it.
  box("Front", 0, 0, 10, 10).add_component<Image>()->color = {0, 0, 1, 1};
  SceneObject& behind = scenes::create_object("Behind");
  // Lands at column 4, row 124, partly under the blue box, which ends at column 10. Column 4 shows
  // the box and column 12 the particle alone.
  behind.transform().set_position({68, -60, 0});
  still_particle(behind, 20, {1, 1, 0, 1});
  frame();
  EXPECT_EQ(screen(36, 64 - 10), pack(0, 255, 0, 255)) << "centred on the camera, y up";
  EXPECT_EQ(screen(36, 90), pack(0, 0, 0, 255));
  EXPECT_EQ(screen(4, 124), pack(0, 0, 255, 255)) << "the canvas draws over the scene";
  EXPECT_EQ(screen(12, 124), pack(255, 255, 0, 255));
}

}  // namespace
}  // namespace kestrava
