// The image effects driven through the frame loop: distortion through its material, the grey-tone
// material on UI images, and the projector's render targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "effects/distortion_fx.h"
#include "effects/grayscale_effect_applier.h"
#include "effects/projector.h"
#include "engine/raster/image_compare.h"
#include "engine/raster/png_io.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/render_images.h"
#include "engine/render/renderer.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/world.h"
#include "platform/stored_settings.h"
#include "platform/theme_package.h"
#include "platform/ui.h"
#include "tests/raster/synthetic_photo.h"
#include "tests/settings/settings_test_folder.h"
#include "tests/support/core_engine.h"
#include "tests/support/scene_builders.h"

namespace kestrava {
namespace {

// The frame tests build a small scene in a TestEngine whose settings live in the fixture's own
// folder, step it with frame(), and then read pixels from the screen or a render texture, or
// values from the material an effect feeds. Loops that draw several cases restart the engine after
// each one and set the screen size again, so no component or camera carries over. The projector's
// size table, the named shader field and the copy without a shader are checked by direct calls,
// with no frame run.
engine::EngineOptions options_with_settings(const std::filesystem::path& dir) {
  engine::EngineOptions o = testing::core_engine_options();
  o.settings_dir = dir;
  return o;
}

class ImageEffectsTest : public ::testing::Test {
 protected:
  // Runs after engine_ is constructed, so the size is set on a live engine. It matches the default
  // reference of canvas(), so a 72 x 128 box covers the screen.
  void SetUp() override { rendering::set_screen_size(72, 128); }
  // Must stay above engine_: members are constructed in the order they are declared, and engine_
  // needs this folder's path. They are destroyed in reverse, so the engine is gone before its
  // settings folder is.
  settings::testing::SettingsFolder folder_;
  testing::TestEngine engine_{options_with_settings(folder_.path())};

  // A fixed step of 1/30 second, so results do not depend on how fast the test runs.
  static void frame() { engine::run_frame(1.0 / 30.0); }

  static Camera& camera(Color background = {0, 0, 0, 1}) { return testing::camera(background); }
  static SceneObject& canvas(Vec2 reference = {72, 128}) { return testing::canvas(reference); }
  static SceneObject& box(SceneObject& parent, const std::string& name, float x, float y, float w, float h) {
    return testing::box(parent, name, x, y, w, h);
  }
  // Surfaces are indexed by row first, so y picks the row and x the pixel in it.
  static raster::Pixel screen(int x, int y) { return render::screen_surface().row(y)[x]; }
};

AssetRef<Texture> texture_of(const raster::Surface& s) {
  auto t = std::make_shared<Texture>();
  t->width = s.width();
  t->height = s.height();
  // The texture is given straight alpha, so the surface's pixels are converted here instead of
  // copied as they are.
  t->rgba = raster::straight_rgba(s);
  return t;
}

// A kernel shader that records the strength of every pass it runs and copies the frame.
struct StrengthProbe {
  std::vector<float> strengths;
  // The pass captures this probe's address, so the probe must not be copied or moved and must
  // outlive the frames drawn with its shader.
  AssetRef<render::KernelShader> shader = [this] {
    auto s = std::make_shared<render::KernelShader>();
    s->name = "Test/StrengthProbe";
    s->passes = {[this](const render::PassContext& ctx) {
      // The fallback of -1 lies outside the amounts tested, so a material that was never given
      // _Strength cannot pass for one with amount 0.
      strengths.push_back(ctx.material.get_float("_Strength", -1));
      raster::copy_surface(ctx.source, ctx.destination);
    }};
    return s;
  }();
};

TEST_F(ImageEffectsTest, DistortionDrawsEveryFrameThroughItsMaterialWithTheAmount) {
  // Zero is included because a frame without any distortion must still go through the material:
  // two frames have to leave two recorded strengths, both 0.
  for (float amount : {0.0f, 1.0f, 2.5f}) {
    StrengthProbe probe;
    DistortionFX* fx = camera().object().add_component<DistortionFX>();
    fx->CurShader = probe.shader;
    fx->Amount = amount;
    frame();
    frame();
    ASSERT_EQ(probe.strengths.size(), 2u) << "amount " << amount << ": the frame went around the material";
    for (float s : probe.strengths) EXPECT_FLOAT_EQ(s, amount);
    EXPECT_TRUE(fx->enabled());
    // Restarting while the probe is still in scope ends the scene that uses its shader before the
    // probe is destroyed at the end of the loop body.
    engine_.restart();
    rendering::set_screen_size(72, 128);
  }
}

TEST_F(ImageEffectsTest, DistortionSwitchesItselfOffWithoutARunnableShader) {
  // A plain Shader has a name but no passes to run, so the effect must treat it like a missing one
  // and not merely test for null.
  auto foreign = std::make_shared<Shader>();  // not one of the renderer's kernels
  foreign->name = "Foreign/Shader";
  struct Case {
    const char* what;
    AssetRef<Shader> shader;
  };
  const Case cases[] = {{"no shader", nullptr}, {"unsupported shader", foreign}};
  for (const Case& c : cases) {
    DistortionFX* fx = camera({0, 0, 1, 1}).object().add_component<DistortionFX>();
    fx->CurShader = c.shader;
    frame();
    EXPECT_FALSE(fx->enabled()) << c.what;
    EXPECT_EQ(screen(5, 5), raster::pack(0, 0, 255, 255)) << c.what << ": the camera still draws";
    engine_.restart();
    rendering::set_screen_size(72, 128);
  }
}

TEST_F(ImageEffectsTest, DistortionWithoutShaderCopiesTheFrame) {
  auto src = rendering::create_render_texture(8, 8), dst = rendering::create_render_texture(8, 8);
  render::surface_of(*src).clear({1, 0, 0, 1});
  DistortionFX* fx = scenes::create_object("Cam").add_component<DistortionFX>();
  // Called directly on a component without CurShader: the red source has to arrive in the target,
  // which would otherwise keep whatever it held.
  fx->render_image_effect(*src, *dst);
  EXPECT_EQ(render::surface_of(*dst).row(3)[3], raster::pack(255, 0, 0, 255));
}

TEST_F(ImageEffectsTest, DistortionMaterialIsRebuiltAfterDisableAndEnable) {
  StrengthProbe probe;
  DistortionFX* fx = camera().object().add_component<DistortionFX>();
  fx->CurShader = probe.shader;
  frame();
  // _Marker serves only to recognise this material object. It is there while the same material is
  // in use and missing once a new one has been built from CurShader.
  fx->material()->set_float("_Marker", 7);
  EXPECT_TRUE(fx->material()->has_float("_Marker")) << "the same material while enabled";
  fx->set_enabled(false);
  fx->set_enabled(true);
  frame();
  EXPECT_FALSE(fx->material()->has_float("_Marker")) << "a fresh material from CurShader";
  EXPECT_EQ(fx->material()->shader(), probe.shader);
  // One pass before the toggle and one after it: the rebuilt material really draws, and switching
  // the effect off and on adds no pass of its own.
  EXPECT_EQ(probe.strengths.size(), 2u);
}

TEST_F(ImageEffectsTest, DistortionShaderIsNamedInData) {
  DistortionFX* fx = scenes::create_object("Cam").add_component<DistortionFX>();
  const FieldInfo* f = registry::find_field(*class_of(*fx), "CurShader");
  ASSERT_TRUE(f);
  // Resolves nothing, so a shader set through the field can only have been found by its name.
  struct NoAssets : DataContext {
    SceneObject* resolve_object(std::string_view) override { return nullptr; }
    std::shared_ptr<Asset> resolve_asset(std::string_view) override { return nullptr; }
  } ctx;
  f->set(*fx, Json("Custom/Distortion"), ctx);
  EXPECT_EQ(fx->CurShader, find_shader("Custom/Distortion"));
  EXPECT_EQ(f->get(*fx), Json("Custom/Distortion"));
  // Android-only shaders read as none on the desktop; unknown names are errors.
  f->set(*fx, Json("Particles/Additive (Soft)"), ctx);
  // CurShader held the distortion shader until now, so null shows that the name was accepted and
  // emptied the field, not that the call was ignored.
  EXPECT_EQ(fx->CurShader, nullptr);
  EXPECT_THROW(f->set(*fx, Json("Custom/Distorsion"), ctx), FieldError);
}

// A frame of a photo through the distortion shader, compared with its golden image
// (KESTRAVA_UPDATE_GOLDENS=1 rewrites it).
TEST_F(ImageEffectsTest, DistortedFrameMatchesGolden) {
  // The screen and the canvas reference change together, so the 90 x 160 photo box still fills the
  // frame.
  rendering::set_screen_size(90, 160);
  Camera& cam = camera({0.1f, 0.1f, 0.15f, 1});
  SceneObject& c = canvas({90, 160});
  auto* img = box(c, "Photo", 0, 0, 90, 160).add_component<Image>();
  img->sprite = Sprite::create(texture_of(raster::testing::synthetic_photo(120, 160, 3)));
  frame();
  // A copy, not a reference: the next frame draws over the screen surface, and the undistorted
  // picture is needed for the comparison.
  const raster::Surface plain = render::screen_surface();
  DistortionFX* fx = cam.object().add_component<DistortionFX>();
  fx->CurShader = find_shader("Custom/Distortion");
  fx->Amount = 1.5f;
  frame();
  ASSERT_TRUE(fx->enabled());
  const raster::Surface& shot = render::screen_surface();
  // The second limit is 0.05 here against 0.002 for the golden image, so the effect must change
  // the picture by far more than the golden comparison tolerates.
  EXPECT_FALSE(raster::compare_images(shot, plain, {3, 0.05}).passed) << "the distortion shows";
  const auto path = std::filesystem::path(KESTRAVA_SOURCE_DIR) / "tests/effects/golden/distortion_frame.png";
  // Only the variable's presence counts, so any value, even 0, rewrites the image. The test then
  // reports itself skipped, because comparing a picture with itself would prove nothing.
  if (std::getenv("KESTRAVA_UPDATE_GOLDENS")) {
    std::filesystem::create_directories(path.parent_path());
    raster::write_png(shot, path);
    GTEST_SKIP() << "wrote " << path;
  }
  const raster::CompareResult res = raster::compare_images(shot, raster::read_png(path), {3, 0.002});
  if (!res.passed)
    raster::write_png(shot, std::filesystem::path(KESTRAVA_BINARY_DIR) / "golden-distortion_frame-actual.png");
  EXPECT_TRUE(res.passed) << res.summary();
}

TEST_F(ImageEffectsTest, GrayscaleApplierGivesTheImageTheGreyToneMaterial) {
  auto own_grey = std::make_shared<Material>();
  own_grey->name = "GrayscaleEffect";
  own_grey->set_shader(find_shader("Custom/GrayscaleEffect"));
  auto glow = std::make_shared<Material>();
  glow->name = "Glow";
  struct Case {
    const char* what;
    AssetRef<Material> start;
    // True when the applier must leave the starting material on the image, false when the built-in
    // grey material has to take its place.
    bool kept;
  };
  const Case cases[] = {{"no material", nullptr, false}, {"a material named GrayscaleEffect", own_grey, true},
                        {"another material", glow, false}};
  for (const Case& c : cases) {
    camera();
    SceneObject& o = box(canvas(), "Photo", 0, 0, 72, 128);
    auto* img = o.add_component<Image>();
    img->color = {1, 0, 0, 1};
    // Set before the applier is added, so the applier's first look at the image already finds the
    // case's starting material.
    img->material = c.start;
    auto* applier = o.add_component<GrayscaleEffectApplier>();
    applier->effect = 1;
    frame();
    ASSERT_TRUE(img->material) << c.what;
    if (c.kept)
      EXPECT_EQ(img->material, c.start) << c.what;
    else
      EXPECT_EQ(img->material, load_builtin_resource(kGrayscaleMaterialResource)) << c.what;
    EXPECT_EQ(applier->mat, img->material) << c.what;
    EXPECT_FLOAT_EQ(img->material->get_float("_EffectAmount", -1), 1) << c.what;
    // Red greyed whole: its luma in every channel.
    const raster::Pixel p = screen(36, 64);
    // Equal channels prove the pixel is grey without tying the test to one exact luma value.
    EXPECT_EQ(raster::red(p), raster::green(p)) << c.what;
    EXPECT_EQ(raster::green(p), raster::blue(p)) << c.what;
    // Going back to 0 must bring back pure red, which shows that the amount is fed again on a
    // later frame and that the image's own colour was never changed.
    applier->effect = 0;
    frame();
    EXPECT_FLOAT_EQ(img->material->get_float("_EffectAmount", -1), 0) << c.what;
    EXPECT_EQ(screen(36, 64), raster::pack(255, 0, 0, 255)) << c.what;
    engine_.restart();
    rendering::set_screen_size(72, 128);
  }
}

TEST_F(ImageEffectsTest, GrayscaleApplierSkipsFramesWithoutAMaterial) {
  SceneObject& o = box(canvas(), "Photo", 0, 0, 72, 128);
  auto* img = o.add_component<Image>();
  auto* applier = o.add_component<GrayscaleEffectApplier>();
  frame();
  const AssetRef<Material> grey = applier->mat;
  ASSERT_TRUE(grey);
  // A value that differs from the 0.75 set next, so a write to the old material during the coming
  // frame would show.
  grey->set_float("_EffectAmount", 0.25f);
  img->material = nullptr;  // now it renders with the UI default
  applier->effect = 0.75f;
  frame();
  // The first frame gave the image a grey material, but a material removed later is not put back:
  // the applier follows the image and lets go of its own reference.
  EXPECT_EQ(applier->mat, nullptr);
  EXPECT_FLOAT_EQ(grey->get_float("_EffectAmount"), 0.25f) << "the material it no longer uses is left alone";
  // Without an image there is nothing to feed either.
  auto* lone = scenes::create_object("Lone").add_component<GrayscaleEffectApplier>();
  frame();
  EXPECT_EQ(lone->mat, nullptr);
}

TEST(ProjectorTable, RowsForStoredAndCurrentWidths) {
  struct Case {
    std::int32_t stored;
    // When false, the stored number is ignored: {720, false, 401, 800} looks up the screen width
    // 401 and gives 320 x 570, where a stored 720 gives 720 x 1280.
    bool is_stored;
    int screen_w, screen_h;
    ProjectorTarget want;
  };
  // The cases pin both ends of each row. Widths 241 to 401 give 320 x 570, 402 to 601 give 480 x
  // 854, and 602 starts 720 x 1280. At 240 and below, or 1621 and above, the whole screen size
  // comes back, height included.
  const Case cases[] = {
      {0, false, 1080, 2160, {1080, 1920}},   // no stored resolution: the screen's width
      {720, true, 1440, 2960, {720, 1280}},   // the stored width decides
      {2000, true, 1440, 2960, {1440, 2960}}, // beyond the table: the current screen
      {200, true, 1440, 2960, {1440, 2960}},  // below the table: the current screen
      {239, true, 700, 1200, {700, 1200}},
      {241, true, 700, 1200, {320, 570}},
      {400, true, 700, 1200, {320, 570}},
      {402, true, 700, 1200, {480, 854}},
      {600, true, 700, 1200, {480, 854}},
      {602, true, 700, 1200, {720, 1280}},
      {960, true, 700, 1200, {720, 1280}},
      {962, true, 700, 1200, {1080, 1920}},
      {1260, true, 700, 1200, {1080, 1920}},
      {1262, true, 700, 1200, {1440, 2560}},
      {1620, true, 700, 1200, {1440, 2560}},
      {1621, true, 700, 1200, {700, 1200}},
      // Between two rows: the row below.
      {240, true, 700, 1200, {700, 1200}},
      {401, true, 700, 1200, {320, 570}},
      {601, true, 700, 1200, {480, 854}},
      {961, true, 700, 1200, {720, 1280}},
      {1261, true, 700, 1200, {1080, 1920}},
      {720, false, 401, 800, {320, 570}},  // the current width between rows too
      {-5, true, 700, 1200, {700, 1200}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(projector_target(c.stored, c.is_stored, c.screen_w, c.screen_h), c.want)
        << "W " << c.stored << (c.is_stored ? " stored" : " not stored") << ", screen " << c.screen_w;
}

TEST_F(ImageEffectsTest, ProjectorRedirectsTheCameraIntoItsRawImage) {
  // This screen's own width would give 1440 x 2560, so the 720 x 1280 expected below can only come
  // from the stored width.
  rendering::set_screen_size(1440, 2960);
  settings::set_int("Width", 720);
  settings::set_int("Height", 1280);
  settings::set_int("ResolutionStored", 1);
  Camera& cam = camera({0, 1, 0, 1});
  SceneObject& shown = box(canvas({1440, 2960}), "Shown", 0, 0, 1440, 2960);
  auto* raw = shown.add_component<RawImage>();
  cam.object().add_component<Canvas>();  // nothing else draws
  SceneObject& holder = scenes::create_object("Projector");
  auto* p = holder.add_component<Projector>();
  // The instance is set as soon as the component is added, before any frame has run.
  EXPECT_EQ(Projector::instance.get(), p);
  // The camera and raw image are wired before the first frame, which is when the texture is made
  // and handed to both.
  p->cam = &cam;
  p->rawImg1 = raw;
  frame();
  ASSERT_TRUE(p->rednTexture);
  EXPECT_EQ(p->rednTexture->width, 720);
  EXPECT_EQ(p->rednTexture->height, 1280);
  EXPECT_EQ(p->rednTexture->depth, 100);
  EXPECT_EQ(cam.targetTexture, p->rednTexture);
  EXPECT_EQ(raw->texture, p->rednTexture);
  // Read from the render texture, not the screen: the camera's green background must have landed
  // in the target itself.
  EXPECT_EQ(render::surface_of(*p->rednTexture).row(10)[10], raster::pack(0, 255, 0, 255));
}

TEST_F(ImageEffectsTest, ProjectorWithoutStoredResolutionUsesTheScreen) {
  rendering::set_screen_size(1080, 2160);
  // Neither cam nor rawImg1 is set, and the texture must still be made. Width 1080 picks the 1080
  // x 1920 row, so the height is the table's and not the screen's 2160.
  auto* p = scenes::create_object("Projector").add_component<Projector>();
  frame();
  ASSERT_TRUE(p->rednTexture);
  EXPECT_EQ(p->rednTexture->width, 1080);
  EXPECT_EQ(p->rednTexture->height, 1920);
}

}  // namespace
}  // namespace kestrava
