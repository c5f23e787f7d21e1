// Particle sprites, light glows and lens flares as raster quads, and a golden image of a burst.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/particles/particle_draws.h"
#include "engine/particles/sprite_batch.h"
#include "engine/raster/image_compare.h"
#include "engine/raster/png_io.h"
#include "engine/raster/spans.h"
#include "tests/particles/particle_fixtures.h"

namespace kestrava::testing {
namespace {

using particles::DrawContext;
using raster::DisplayList;

// The reference lives in the source tree, so an update run rewrites the same picture that later
// runs compare with. The image of a failed comparison goes to the binary directory instead and
// leaves the reference alone.
const std::filesystem::path golden_dir = std::filesystem::path(KESTRAVA_SOURCE_DIR) / "tests/particles/golden";

// A canvas of w x h units with its origin at the centre, y up, one unit a pixel.
DrawContext centred(int w, int h) {
  // The second row negates y because raster rows grow downwards. On a 100 x 100 target the world
  // point (30, 20) lands at x = 30 + 50 = 80 and y = 50 - 20 = 30, which is how the pixel
  // positions in the tests below are worked out.
  return {raster::Matrix3{{1, 0, w / 2.0, 0, -1, h / 2.0, 0, 0, 1}}, w, h};
}

// Adds a renderer to the shared particle fixture. A test builds its system first, sets fields on
// it and on the renderer, emits, appends draws to a display list and then executes that list on a
// surface to look at pixels.
class DrawTest : public ParticleTest {
 protected:
  // Must run before a test touches the renderer member, since this is where it is set. A second
  // call would point the member at the newer system's renderer.
  ParticleSystem& system_with_renderer(std::string name = "Burst") {
    ParticleSystem& ps = quiet_system(std::move(name));
    renderer = ps.object().add_component<ParticleRenderer>();
    return ps;
  }
  // Stays null in a test that builds no system through system_with_renderer, such as the light and
  // flare test.
  ParticleRenderer* renderer = nullptr;
};


// The returned count is of particles, not of list entries. The pixels then show that the particle
// colour, the material tint and the blend mode all reached the raster.
TEST_F(DrawTest, OneQuadPerVisibleParticleWithItsColourBlendAndTint) {
  ParticleSystem& ps = system_with_renderer();
  ps.main.start_color = Color{1, 0.5f, 0, 1};
  ps.main.start_size = 10;
  ps.emit(3);
  // The tint halves each dot, so a single one can give at most 0.5 red. The bound of 0.6 below is
  // therefore passed only if the dots accumulate.
  renderer->material()->set_color("_TintColor", {1, 1, 1, 0.5f});
  renderer->blend = ParticleBlend::additive;
  DisplayList list;
  EXPECT_EQ(particles::append_particle_draws(ps, *renderer, centred(100, 100), list), 3u);
  raster::Surface target(100, 100);
  target.clear({0, 0, 0, 1});
  list.execute(target);
  const raster::PremulF centre = target.get(50, 50);
  EXPECT_GT(centre.r, 0.6f) << "three half-strength orange dots add up";
  EXPECT_GT(centre.r, centre.g);
  EXPECT_LT(centre.b, 0.01f);
  // Row 40 is 10 pixels from the centre, while a sprite 10 units across reaches only 5 pixels each
  // way.
  EXPECT_LT(target.get(50, 40).r, 0.01f) << "10 units across: nothing 10 px away";
}

// One display list serves all the checks, because only the count returned by each call matters
// here.
TEST_F(DrawTest, HiddenAndOffTargetParticlesDrawNothing) {
  ParticleSystem& ps = system_with_renderer();
  ps.main.start_color = Color{1, 1, 1, 0};
  ps.emit(2);
  DisplayList list;
  EXPECT_EQ(particles::append_particle_draws(ps, *renderer, centred(100, 100), list), 0u) << "transparent";
  // The transparent pair has to go first, or it would still be in the system when the later counts
  // are taken.
  ps.clear();
  ps.main.start_color = Color{1, 1, 1, 1};
  // x = 500 maps to pixel 550 on a target 100 wide, far beyond what the sprite's size could bring
  // back into view.
  ps.transform().set_position({500, 0, 0});
  ps.emit(2);
  EXPECT_EQ(particles::append_particle_draws(ps, *renderer, centred(100, 100), list), 0u) << "off the target";
  ps.transform().set_position({0, 0, 0});
  ps.object().set_active(false);
  EXPECT_EQ(particles::append_object_draws(ps.object(), centred(100, 100), list), 0u) << "inactive";
  ps.object().set_active(true);
  renderer->set_enabled(false);
  EXPECT_EQ(particles::append_object_draws(ps.object(), centred(100, 100), list), 0u) << "no enabled renderer";
  renderer->set_enabled(true);
  // These are the two particles emitted at x = 500. They are visible now because they follow their
  // object back to the origin, so being off the target or disabled earlier did not remove them.
  EXPECT_EQ(particles::append_object_draws(ps.object(), centred(100, 100), list), 2u);
}

// The two limits are fractions of the target's extent, here 200 pixels, and they apply to the size
// on screen rather than to the particle's own size.
TEST_F(DrawTest, MinimumAndMaximumSizeOnScreenClampTheSprite) {
  ParticleSystem& ps = system_with_renderer();
  ps.main.start_size = 1;
  ps.emit(1);
  struct Case {
    float min, max, start_size, expect_px;
  };
  // Worked out on 200 pixels: size 1 lies between 0 and 100 and stays 1; a minimum of 0.1 lifts 1
  // to 20; a maximum of 0.05 cuts 50 to 10; a minimum of 0.2 lifts even size 0 to 40, so a
  // particle of no size is still drawn.
  for (Case c : {Case{0, 0.5f, 1, 1}, Case{0.1f, 0.5f, 1, 20}, Case{0.0f, 0.05f, 50, 10}, Case{0.2f, 0.5f, 0, 40}}) {
    renderer->min_particle_size = c.min;
    renderer->max_particle_size = c.max;
    // Starting from an empty system gives each case exactly one particle, born with that case's
    // start size. Otherwise the count would grow past the 1 asserted below.
    ps.clear();
    ps.main.start_size = c.start_size;
    ps.emit(1);
    raster::Surface target(200, 200);
    DisplayList list;
    ASSERT_EQ(particles::append_particle_draws(ps, *renderer, centred(200, 200), list), 1u) << c.min;
    // The quad's matrix scales the unit square to the sprite's pixel size.
    list.execute(target);
    int lit = 0;
    // The target starts fully transparent, so any alpha on the middle row comes from the sprite
    // and the number of such pixels is its width. The tolerance of 2.5 allows for partly covered
    // or faint edge pixels.
    for (int x = 0; x < 200; ++x) lit += raster::alpha(target.row(100)[x]) > 0;
    EXPECT_NEAR(lit, c.expect_px, 2.5) << "min " << c.min << " max " << c.max << " size " << c.start_size;
  }
}

// The two components respond differently: intensity changes how bright the glow is at its centre,
// while brightness changes how wide the flare is. That is why one is measured by a pixel and the
// other by a width.
TEST_F(DrawTest, LightGlowScalesWithIntensityAndFlareWithBrightness) {
  SceneObject& o = scenes::create_object("Glow");
  auto* light = o.add_component<Light>();
  light->color = {0, 0.5f, 1, 1};
  light->range = 20;
  // Takes the append function as an argument and draws onto opaque black, so the blue it returns
  // is just what the component added.
  auto draw_centre = [&](auto& component, auto append) {
    raster::Surface target(100, 100);
    target.clear({0, 0, 0, 1});
    DisplayList list;
    append(component, centred(100, 100), list);
    list.execute(target);
    return target.get(50, 50);
  };
  light->intensity = 0.5f;
  const float half = draw_centre(*light, particles::append_light_draw).b;
  light->intensity = 1;
  const float full = draw_centre(*light, particles::append_light_draw).b;
  // The light's blue is 1, so the centre should follow intensity directly: about 0.5 at half and
  // about 1 at full. The small tolerance covers rounding to pixel values.
  EXPECT_NEAR(half * 2, full, 0.02f);
  EXPECT_GT(full, 0.9f);
  light->intensity = 0;
  DisplayList none;
  EXPECT_EQ(particles::append_light_draw(*light, centred(100, 100), none), 0u);

  auto* flare = scenes::create_object("Flare").add_component<LensFlare>();
  flare->size = 10;
  flare->brightness = 0;
  EXPECT_EQ(particles::append_lens_flare_draw(*flare, centred(100, 100), none), 0u) << "brightness 0 shows nothing";
  // Counts pixels across the middle row. Alpha of 2 or less is ignored so that the faintest rim
  // does not count as width.
  auto lit_width = [&](float brightness) {
    flare->brightness = brightness;
    raster::Surface target(100, 100);
    DisplayList list;
    particles::append_lens_flare_draw(*flare, centred(100, 100), list);
    list.execute(target);
    int lit = 0;
    for (int x = 0; x < 100; ++x) lit += raster::alpha(target.row(50)[x]) > 2;
    return lit;
  };
  // Three times the brightness should give about three times the width; asking only for more than
  // twice leaves room for the soft edge.
  EXPECT_GT(lit_width(3), 2 * lit_width(1)) << "brightness scales the flare";
}

// The two numbers differ on purpose: the return value counts 2 particles + 1 glow + 1 flare = 4,
// while the list holds 3 entries because the particles share one batch.
TEST_F(DrawTest, ObjectDrawsComeInOrderSystemLightFlare) {
  ParticleSystem& ps = system_with_renderer();
  ps.emit(2);
  ps.object().add_component<Light>();
  ps.object().add_component<LensFlare>();
  DisplayList list;
  EXPECT_EQ(particles::append_object_draws(ps.object(), centred(100, 100), list), 4u);
  EXPECT_EQ(list.size(), 3u) << "one batch of sprites, one glow, one flare";
}

// Both particles sit at the same place with ordinary alpha blending, so the centre pixel takes its
// colour mainly from whichever is drawn last.
TEST_F(DrawTest, SortModesChooseWhichParticleIsOnTop) {
  ParticleSystem& ps = system_with_renderer();
  ps.main.start_size = 10;
  renderer->blend = ParticleBlend::alpha_blended;
  ps.main.start_color = Color{1, 0, 0, 1};
  ps.emit(1);
  ps.simulate(0.5f);  // the red one is older
  ps.main.start_color = Color{0, 0, 1, 1};
  ps.emit(1);
  struct Case {
    ParticleSortMode mode;
    bool red_on_top;
  };
  // With no sorting the blue particle, emitted second, is expected on top. That matches youngest
  // in front, so oldest in front is the case that proves the order can be reversed.
  for (Case c : {Case{ParticleSortMode::none, false}, Case{ParticleSortMode::oldest_in_front, true},
                 Case{ParticleSortMode::youngest_in_front, false}}) {
    renderer->sort_mode = c.mode;
    raster::Surface target(40, 40);
    DisplayList list;
    particles::append_particle_draws(ps, *renderer, centred(40, 40), list);
    list.execute(target);
    const raster::Pixel top = target.row(20)[20];
    // Comparing the two channels, rather than exact colours, still works if the sprite is not
    // fully opaque at its centre and the lower one shows through.
    EXPECT_EQ(raster::red(top) > raster::blue(top), c.red_on_top) << static_cast<int>(c.mode);
  }
}

TEST_F(DrawTest, WorldSpaceParticlesStayWhereTheyWereEmittedOnScreen) {
  ParticleSystem& ps = system_with_renderer();
  ps.main.simulation_space = SimulationSpace::world;
  ps.main.start_size = 6;
  // The particle is emitted at x = -20, pixel 30. Moving the object to x = 20 afterwards must
  // leave it there, so pixel 70 stays empty.
  ps.transform().set_position({-20, 0, 0});
  ps.emit(1);
  ps.transform().set_position({20, 0, 0});
  raster::Surface target(100, 100);
  DisplayList list;
  particles::append_particle_draws(ps, *renderer, centred(100, 100), list);
  list.execute(target);
  EXPECT_GT(raster::alpha(target.row(50)[30]), 100u);
  EXPECT_EQ(raster::alpha(target.row(50)[70]), 0u);
}

TEST_F(DrawTest, LocalSpaceFollowsTheObjectsTransformOnScreen) {
  ParticleSystem& ps = system_with_renderer();
  ps.main.start_size = 4;
  ps.emit(1);
  // The transform changes only after the emission, so the particle can reach its new place and
  // size only if the transform is applied when drawing.
  ps.transform().set_position({30, 20, 0});
  ps.transform().set_local_scale({2, 2, 1});
  raster::Surface target(100, 100);
  DisplayList list;
  particles::append_particle_draws(ps, *renderer, centred(100, 100), list);
  list.execute(target);
  // Centre at (50 + 30, 50 - 20); 8 px across at scale 2.
  EXPECT_GT(raster::alpha(target.row(30)[80]), 100u);
  // At scale 2 the sprite reaches 4 pixels from its centre at 80, so a pixel 6 away must be empty.
  EXPECT_EQ(raster::alpha(target.row(30)[86]), 0u);
}

TEST_F(DrawTest, SpriteBatchesBlendLikeTheRasterAndAgreeAcrossBands) {
  // A solid white picture, half transparent, over a grey: the middle of the sprite is the raster's
  // own blend of the tinted picture, for each mode, and the same whatever the band split.
  raster::Surface white(8, 8);
  white.clear({1, 1, 1, 1});
  const auto picture = raster::make_shared_texture(std::move(white));
  for (auto mode : {raster::BlendMode::normal, raster::BlendMode::additive, raster::BlendMode::screen}) {
    particles::SpriteBatch batch(picture, {0, 0, 1, 1}, mode);
    particles::SpritePlacement s;
    s.cx = 20;
    s.cy = 20;
    // Two perpendicular axes of length 16, turned by 0.5 radians. The slanted edges make the
    // covered span differ from row to row, so a band that started its rows from the wrong place
    // would show up in the comparison.
    s.ax = 16 * std::cos(0.5f);
    s.ay = 16 * std::sin(0.5f);
    s.bx = -16 * std::sin(0.5f);
    s.by = 16 * std::cos(0.5f);
    s.tint = {1, 0.5f, 1, 0.5f};
    ASSERT_TRUE(batch.add(s, 40, 40));
    raster::Surface whole(40, 40), banded(40, 40);
    whole.clear({0.4f, 0.4f, 0.4f, 1});
    banded.clear({0.4f, 0.4f, 0.4f, 1});
    // Read before any drawing, because the same pixel is covered by the sprite afterwards and the
    // expected blend needs its old value.
    const raster::Pixel background = whole.row(20)[20];
    batch.draw_rows(whole, 0, 40);
    // Seven does not divide 40, so the last band is short: it starts at row 35 and the minimum
    // ends it at 40 instead of 42.
    for (int y = 0; y < 40; y += 7) batch.draw_rows(banded, y, std::min(40, y + 7));
    EXPECT_EQ(whole.pixels(), banded.pixels()) << raster::blend_mode_name(mode);
    // The expected source is premultiplied: alpha 0.5 gives 128, red and blue 1 x 0.5 give 128,
    // and green 0.5 x 0.5 = 0.25 gives 64.
    const raster::Pixel src = raster::pack(128, 64, 128, 128);
    EXPECT_EQ(whole.row(20)[20], raster::blend_pixel(mode, background, src)) << raster::blend_mode_name(mode);
    EXPECT_EQ(whole.row(0)[0], background) << "outside the sprite";
  }
}

// The sprite batch's spans come from the raster's span table: every variant the processor runs
// draws the scalar variant's pixels, on both target formats.
TEST_F(DrawTest, SpriteBatchesDrawTheSamePixelsWithEverySpanVariant) {
  raster::Surface disc(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // Indices run from 0 to 23, so 11.5 is the middle. Alpha falls from nearly 1 there to 0 at a
      // distance of 12, and the clamp keeps the corners, which lie further out, from going
      // negative.
      const float d = std::hypot(x - 11.5f, y - 11.5f) / 12;
      disc.row(y)[x] = raster::premultiplied({1, 0.9f, 0.6f, std::clamp(1 - d, 0.0f, 1.0f)});
    }
  const auto picture = raster::make_shared_texture(std::move(disc));
  for (auto mode : {raster::BlendMode::normal, raster::BlendMode::additive, raster::BlendMode::screen}) {
    particles::SpriteBatch batch(picture, {0, 0, 1, 1}, mode);
    for (int i = 0; i < 60; ++i) {
      particles::SpritePlacement s;
      // The remainders give a fixed but varied mix of sizes from 3 to 33, angles, places and
      // tints. Some sprites cross the target's edge: number 12 has size 33 and its centre at
      // (89.5, 11.25), so clipped spans are compared as well.
      const float size = 3.0f + static_cast<float>(i % 13) * 2.5f, turn = static_cast<float>(i) * 0.7f;
      s.cx = static_cast<float>((i * 37) % 90) + 5.5f;
      s.cy = static_cast<float>((i * 53) % 70) + 5.25f;
      s.ax = size * std::cos(turn);
      s.ay = size * std::sin(turn);
      s.bx = -size * std::sin(turn);
      s.by = size * std::cos(turn);
      s.tint = {1, 0.3f + static_cast<float>(i % 5) * 0.15f, 0.8f, 0.4f + static_cast<float>(i % 3) * 0.3f};
      batch.add(s, 100, 80);
    }
    for (raster::PixelFormat format : {raster::PixelFormat::rgba8, raster::PixelFormat::rgba_half}) {
      raster::Surface want(100, 80, format);
      want.clear({0.2f, 0.1f, 0.3f, 1});
      // The chosen variant stays in force until the next call, so the reference must be drawn
      // before the loop below switches to another.
      ASSERT_TRUE(raster::use_span_variant(raster::SpanVariant::scalar));
      batch.draw_rows(want, 0, 80);
      for (auto variant : {raster::SpanVariant::sse2, raster::SpanVariant::avx2}) {
        // A refused variant leaves nothing to compare, so it is reported and passed over instead
        // of failing on older processors.
        if (!raster::use_span_variant(variant)) {
          std::cout << "[ SKIPPED  ] " << raster::span_variant_name(variant) << ": this processor lacks it\n";
          continue;
        }
        raster::Surface got(100, 80, format);
        got.clear({0.2f, 0.1f, 0.3f, 1});
        batch.draw_rows(got, 0, 80);
        for (int y = 0; y < 80; ++y)
          for (int x = 0; x < 100; ++x) {
            const raster::PremulF g = got.get(x, y), w = want.get(x, y);
            // The comparison is exact, with no tolerance, and reads through get so that the same
            // check serves both the 8-bit and the half-float target.
            ASSERT_TRUE(g.r == w.r && g.g == w.g && g.b == w.b && g.a == w.a)
                << raster::span_variant_name(variant) << ", " << raster::blend_mode_name(mode) << ", pixel " << x
                << ", " << y;
          }
      }
    }
  }
  // Puts back the variant chosen at startup, so later tests in the process do not run with the
  // last one tried here.
  raster::use_span_variant(raster::startup_span_variant());
}

TEST_F(DrawTest, HostileValuesDrawNothingWrongAndNeverCrash) {
  ParticleSystem& ps = system_with_renderer();
  // Without this the limit on screen size would shrink the enormous sprite to something that could
  // be drawn.
  renderer->max_particle_size = 1e30f;
  ps.main.start_size = 1e30f;
  ps.main.start_speed = 1e30f;
  ps.noise.enabled = true;
  ps.noise.frequency = 1e30f;
  ps.noise.strength().set_constant(std::nanf(""));
  ps.shape.enabled = true;
  ps.emit(5);
  ps.simulate(0.1f);
  DisplayList list;
  EXPECT_EQ(particles::append_particle_draws(ps, *renderer, centred(100, 100), list), 0u);
  raster::Surface target(100, 100);
  // Running the list after a count of 0 checks that nothing was appended unreported: every pixel
  // must still be transparent zero.
  list.execute(target);
  for (raster::Pixel px : target.pixels()) ASSERT_EQ(px, 0u);
}

TEST_F(DrawTest, BurstMatchesGolden) {
  // The picture can be repeated only if every random source is fixed, so the global generator is
  // seeded and the system uses its own set seed instead of an automatic one.
  random::seed(1);
  ParticleSystem& ps = system_with_renderer();
  ps.main.auto_random_seed = false;
  ps.main.random_seed = 2024;
  ps.main.start_lifetime = MinMaxCurve::between(0.8f, 1.4f);
  ps.main.start_speed = MinMaxCurve::between(60, 160);
  ps.main.start_size = MinMaxCurve::between(6, 16);
  ps.main.start_color = MinMaxColor::between({1, 0.85f, 0.2f, 1}, {1, 0.3f, 0.6f, 1});
  ps.main.gravity = 120;
  ps.shape.enabled = true;
  ps.shape.shape = EmitterShape::circle;
  ps.shape.radius = 6;
  ps.emission.bursts = {{0, 80}};
  ps.color_over_lifetime.enabled = true;
  ps.color_over_lifetime.color = {{{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}}};
  ps.size_over_lifetime.enabled = true;
  // Size shrinks in a line from 1 to 0.3 over a particle's life. One that lives 0.8 s is halfway
  // through at 0.4 s, so it is drawn at 0.65 of its start size.
  ps.size_over_lifetime.x = MinMaxCurve::of_curve(ParticleCurve::line(1, 0.3f));
  ps.noise.enabled = true;
  ps.noise.strength().set_constant(40);
  ps.noise.frequency = 0.03f;
  renderer->blend = ParticleBlend::additive;
  ps.transform().set_position({0, 20, 0});
  ps.play();
  // Twelve steps of 1/30 s make 0.4 s. The shortest lifetime is 0.8 s, so none of the 80 burst
  // particles has expired; the count checked below may still drop for those outside the target.
  for (int i = 0; i < 12; ++i) ps.simulate(1.0f / 30);

  raster::Surface target(200, 240);
  DisplayList list;
  list.clear({0.05f, 0.03f, 0.12f, 1});
  ASSERT_GT(particles::append_particle_draws(ps, *renderer, centred(200, 240), list), 60u);
  list.execute(target);
  const auto path = golden_dir / "burst.png";
  // Only the variable's presence counts, not its value. The test then reports itself as skipped,
  // since an image just written proves nothing about the drawing.
  if (std::getenv("KESTRAVA_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(golden_dir);
    raster::write_png(target, path);
    GTEST_SKIP() << "wrote " << path;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "no golden image " << path;
  const raster::CompareResult r = raster::compare_images(target, raster::read_png(path), {3, 0.002});
  // Saved only on a mismatch, so that the actual picture can be looked at beside the reference.
  if (!r.passed) raster::write_png(target, std::filesystem::path(KESTRAVA_BINARY_DIR) / "golden-particles-burst-actual.png");
  EXPECT_TRUE(r.passed) << r.summary();
}

}  // namespace
}  // namespace kestrava::testing
