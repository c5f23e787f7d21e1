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

namespace kestrava {
namespace {

using raster::pack;

class CanvasParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    random::seed(11);
    rendering::set_screen_size(72, 128);
    auto* cam = scenes::create_object("Main Camera").add_component<Camera>();
    cam->backgroundColor = {0, 0, 0, 1};
    canvas = &scenes::create_object("Canvas", nullptr, true);
    canvas->add_component<Canvas>()->referenceResolution = {72, 128};
  }
  testing::TestEngine engine_;
  static void frame() { engine::run_frame(1.0 / 30.0); }
  static raster::Pixel screen(int x, int y) { return render::screen_surface().row(y)[x]; }

  // A UI object whose origin sits at (x, y) from the canvas's lower-left corner, w x h.
  SceneObject& box(const std::string& name, float x, float y, float w, float h) {
    SceneObject& o = scenes::create_object(name, canvas, true);
    RectTransform* rt = o.rect_transform();
    rt->anchor_min = rt->anchor_max = {0, 0};
    rt->pivot = {0, 0};
    rt->rect_position = {x, y};
    rt->size_offset = {w, h};
    return o;
  }
  // One still, square particle of `size` at the object's origin, drawn with a solid picture.
  ParticleSystem& still_particle(SceneObject& o, float size, Color colour) {
    auto* ps = o.add_component<ParticleSystem>();
    ps->emission.rate_over_time = 0;
    ps->emission.bursts = {{0, 1}};
    ps->main.start_speed = 0;
    ps->main.start_size = size;
    ps->main.start_color = colour;
    ps->shape.enabled = false;
    auto* r = o.add_component<ParticleRenderer>();
    auto t = std::make_shared<Texture>();
    t->width = t->height = 8;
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
  box("Front", 36, 54, 20, 20).add_component<Image>()->color = {0, 0, 1, 1};
  frame();
  EXPECT_EQ(screen(30, 127 - 64), pack(0, 255, 0, 255)) << "the particle covers the image before it";
  EXPECT_EQ(screen(40, 127 - 60), pack(0, 0, 255, 255)) << "the image after it covers the particle";
  EXPECT_EQ(screen(5, 5), pack(255, 0, 0, 255));
}

TEST_F(CanvasParticlesTest, MaterialTintAndTimeScaleZero) {
  ParticleSystem& ps = still_particle(box("Sparks", 36, 64, 0, 0), 20, {1, 1, 1, 1});
  auto* r = ps.object().get_component<ParticleRenderer>();
  r->material()->set_color("_TintColor", {1, 0.5f, 0, 1});
  frame();
  EXPECT_EQ(screen(36, 127 - 64), pack(255, 128, 0, 255));
  ps.main.start_speed = 100;
  ps.main.gravity = 0;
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
  const raster::Pixel lit = screen(20, 127 - 64);
  EXPECT_GT(raster::red(lit), 200u);
  EXPECT_EQ(raster::green(lit), raster::green(screen(5, 5))) << "red light adds only red";
  EXPECT_GT(raster::green(screen(52, 127 - 64)), 100u) << "the white flare brightens its place";
  light->intensity = 0;
  flare->brightness = 0;
  frame();
  EXPECT_EQ(screen(20, 127 - 64), screen(5, 5));
  EXPECT_EQ(screen(52, 127 - 64), screen(5, 5));
}

}  // namespace
}  // namespace kestrava
