/*
 * Loads the packed hearts fixture from memory and checks what comes out: assets by name or path,
 * templates copied into a scene, materials with their shaders, and the errors for wrong requests.
 * The path is the same throughout: build the archive, start an asynchronous load, wait for the
 * job, take the package with value_of, then load from it and release it. One test drives that path
 * from a frame routine instead of blocking. Shaders, the shader platform and decoders are global
 * state, which the PackageLoad fixture sets up and resets around each test.
 */
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "engine/scene/world.h"
#include "tests/archive/theme_components.h"
#include "engine/archive/asset_decoders.h"
#include "engine/archive/package_builder.h"
#include "platform/material.h"
#include "platform/package_scramble.h"
#include "platform/shaders.h"
#include "tests/support/test_engine.h"

namespace kestrava::archive {
namespace {

using namespace testing;

// The unscrambled archive of the fixture theme. A failed build is recorded and gives no bytes, so
// the caller fails at its load instead of dereferencing an empty result.
std::vector<std::uint8_t> hearts_archive() {
  PackReport report;
  auto packed = build_package_archive(hearts_theme(), report);
  EXPECT_TRUE(packed) << packed.error();
  return packed ? packed->bytes : std::vector<std::uint8_t>{};
}

// A shader with nothing but a name, which is all that lookup and material loading need here.
AssetRef<Shader> shader_named(const std::string& name) {
  auto s = std::make_shared<Shader>();
  s->name = name;
  return s;
}

class PackageLoad : public ::testing::Test {
 protected:
  // One shader is installed for android only, so that a desktop run has a material whose shader
  // cannot be found. The other two are there on desktop as well.
  void SetUp() override {
    install_shader(shader_named("Particles/Additive (Soft)"), shader_on(ShaderPlatform::android));
    install_shader(shader_named("Mobile/Particles/Additive"));
    install_shader(shader_named("Particles/Alpha Blended"));
  }
  // Runs even when an ASSERT has ended the test early, so the tests need not undo the platform or
  // decoder they set.
  void TearDown() override {
    for (const char* n : {"Particles/Additive (Soft)", "Mobile/Particles/Additive", "Particles/Alpha Blended"})
      uninstall_shader(n);
    set_shader_platform(ShaderPlatform::desktop);
    unregister_asset_decoder("texture");
    free_unreferenced_resources();
  }
};

TEST_F(PackageLoad, APackedFolderLoadsBackThroughTheScrambledForm) {
  std::vector<std::uint8_t> archive = hearts_archive();
  std::vector<std::uint8_t> file = archive;
  scramble_package_bytes(file, 37);
  // Without this the round trip would also pass if scrambling did nothing.
  ASSERT_NE(file, archive);
  descramble_package_bytes(file, 37);  // what the package load routine does with the file it read

  auto job = load_package_from_bytes_async(std::move(file));
  job->wait();
  ASSERT_TRUE(job->is_done());
  ASSERT_TRUE(value_of(job)) << job->error();
  ThemePackageRef package = value_of(job);
  EXPECT_EQ(package->name(), "Hearts");
  EXPECT_FALSE(package->is_released());
  // Listed assets in manifest order, then the files the manifest leaves out, by inferred kind.
  EXPECT_EQ(package->asset_paths(),
            (std::vector<std::string>{"templates/HeartsTheme.json", "sprites/heart.png", "sprites/star",
                                      "textures/atlas.png", "materials/Glow", "materials/Fade",
                                      "animation/Intro.anim.json", "audio/song.mp3", "notes/credits.txt",
                                      "textures/background.jpg"}));
  EXPECT_EQ(package->asset_paths("audio_clip"), (std::vector<std::string>{"audio/song.mp3"}));

  auto tpl = package->load_template_async("HeartsTheme");
  tpl->wait();
  ASSERT_TRUE(value_of(tpl)) << tpl->error();
  EXPECT_EQ(value_of(tpl)->asset_kind(), "template");
  EXPECT_EQ(value_of(tpl)->name, "HeartsTheme");
  EXPECT_EQ(value_of(tpl)->path, "templates/HeartsTheme.json");
  ASSERT_TRUE(value_of(tpl)->root);
  // Loading a template builds its object tree but puts nothing into the scene; that takes a copy.
  EXPECT_FALSE(value_of(tpl)->root->in_scene());

  // No decoder is registered for this kind, so the asset is the file's raw bytes. The kind is left
  // open here; when one is given, as for the song below, it has to match.
  auto credits = std::dynamic_pointer_cast<BytesAsset>(package->load_asset("notes/credits.txt", ""));
  ASSERT_TRUE(credits);
  EXPECT_EQ(credits->bytes, read_file(hearts_theme() / "notes/credits.txt"));
  EXPECT_EQ(credits->asset_kind(), "file");
  EXPECT_EQ(package->load_asset("song", "audio_clip")->asset_kind(), "audio_clip");
  EXPECT_EQ(package->read_entry("textures/atlas.png"), read_file(hearts_theme() / "textures/atlas.png"));
  EXPECT_EQ(package->read_entry("manifest.json").front(), '{');
  // Turns the exception into text to compare. If nothing is thrown, the fixed text shows up as a
  // mismatch.
  auto load_error = [&](std::string_view name, std::string_view kind) -> std::string {
    try {
      package->load_asset(name, kind);
    } catch (const PackageError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(load_error("song", "texture"), "\"song\" is a audio_clip, not a texture");
  EXPECT_EQ(load_error("nothing", ""), "the package has no asset named \"nothing\"");
  auto read_error = [&](std::string_view path) -> std::string {
    try {
      package->read_entry(path);
    } catch (const PackageError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(read_error("textures/none.png"), "the package has no entry \"textures/none.png\"");
  package->release(false);
  // Once released, the package refuses to read even an entry it has.
  EXPECT_EQ(read_error("textures/atlas.png"), "the package has been released");
}

// The package is released before the template is looked at, so the checks also show that the
// template keeps the assets its fields refer to.
TEST_F(PackageLoad, ATemplateCopiesIntoTheSceneWithItsFieldsAndAssets) {
  kestrava::testing::TestEngine engine;
  auto job = load_and_wait(hearts_archive());
  ThemePackageRef package = value_of(job);
  ASSERT_TRUE(package) << job->error();
  auto load = package->load_template_async("HeartsTheme");
  load->wait();
  AssetRef<SceneTemplate> tpl = value_of(load);
  ASSERT_TRUE(tpl) << load->error();
  package->release(false);  // as the package load routine does right after taking the template

  auto* loop = tpl->root->get_component<HeartsLoop>();
  ASSERT_NE(loop, nullptr);
  EXPECT_FALSE(loop->created) << "a template runs no lifecycle";
  EXPECT_EQ(loop->speed, 1.5f);
  // The reference was written as a path in the JSON and must have become the object in this tree.
  EXPECT_EQ(loop->background.get(), tpl->root->find_child("Background"));
  ASSERT_TRUE(loop->glow);
  EXPECT_EQ(loop->glow->shader_name(), "Particles/Additive (Soft)");
  EXPECT_EQ(loop->song->path, "audio/song.mp3");
  EXPECT_EQ(loop->heart->asset_kind(), "sprite");
  EXPECT_EQ(tpl->root->find_child("Hearts/Heart1")->get_component<HeartMark>()->label, "first");

  SceneObject& canvas = scenes::create_object("Canvas", nullptr, true);
  // Copying is what starts the lifecycle: `created` is false on the template's component and true
  // on the copy's.
  SceneObject& copy = scenes::copy_object(*tpl->root, &canvas);
  auto* copied = copy.get_component<HeartsLoop>();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->created);
  // A reference inside the tree is redirected to the matching object of the copy. Left alone, it
  // would make the copy act on the template.
  EXPECT_EQ(copied->background.get(), copy.find_child("Background")) << "references point into the copy";
  EXPECT_EQ(copied->glow, loop->glow) << "assets are shared, not copied";
  EXPECT_FALSE(copy.find_child("Hearts")->active_self());
  EXPECT_NE(copy.find_child("Background")->rect_transform(), nullptr);
}

// The package load routine's shape: de-scramble, load, wait between frames, load the template, wait.
Routine load_theme(std::vector<std::uint8_t> file, AssetRef<SceneTemplate>* theme, std::vector<std::string>* steps) {
  // `file` is taken by value, so the coroutine owns the bytes across its waits; a reference could
  // outlive the caller's vector. `theme` and `steps` are plain pointers and must stay valid until
  // the routine ends.
  descramble_package_bytes(file, 37);
  auto package_load = load_package_from_bytes_async(std::move(file));
  steps->push_back("package load begun");
  // Hands control back to the frame loop until the job is done. The package may be taken only
  // after this.
  co_await package_load;
  steps->push_back("package taken");
  ThemePackageRef package = value_of(package_load);
  auto template_load = package->load_template_async("HeartsTheme");
  co_await template_load;
  *theme = value_of(template_load);
  package->release(false);
  steps->push_back("template taken");
}

TEST_F(PackageLoad, AFrameRoutineWaitsForBothLoadsBetweenFrames) {
  kestrava::testing::TestEngine engine;
  std::vector<std::uint8_t> file = hearts_archive();
  scramble_package_bytes(file, 37);
  AssetRef<SceneTemplate> theme;
  std::vector<std::string> steps;
  SceneObject& holder = scenes::create_object("ThemeState");
  Component* owner = holder.add_component("HeartMark");
  // The routine is started under a name, and the same name asks below whether it still runs.
  owner->start_routine("LoadBundle", load_theme(std::move(file), &theme, &steps));
  ASSERT_FALSE(steps.empty());  // ran at once up to its first wait (or further, if the load was quick)
  // The frame limit turns a load that never finishes into a failed check instead of a test that
  // hangs.
  for (int frame = 0; frame < 10 && owner->is_routine_running("LoadBundle"); ++frame) engine::run_frame(1.0 / 30);
  EXPECT_FALSE(owner->is_routine_running("LoadBundle"));
  EXPECT_EQ(steps, (std::vector<std::string>{"package load begun", "package taken", "template taken"}));
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->root->name(), "HeartsTheme");
}

TEST_F(PackageLoad, MaterialsKeepTheirShaderNameWhenTheShaderIsNotInstalled) {
  auto job = load_and_wait(hearts_archive());
  ASSERT_TRUE(value_of(job)) << job->error();
  std::vector<std::string> errors;
  // Materials come in manifest order, Glow and then Fade, which is why the tests can pick them by
  // index. A shader that is not installed is not an error.
  std::vector<AssetRef<Material>> materials = value_of(job)->materials(&errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(materials.size(), 2u);

  const Material& glow = *materials[0];
  EXPECT_EQ(glow.name, "Glow");
  EXPECT_EQ(glow.shader_name(), "Particles/Additive (Soft)");
  EXPECT_EQ(glow.shader(), nullptr) << "installed for android only; this run is a desktop run";
  EXPECT_EQ(glow.get_float("_InvFade"), 0.5f);
  EXPECT_EQ(glow.get_color("_TintColor"), (Color{1, 0.5f, 0.25f, 0.75f}));
  EXPECT_EQ(glow.get_vector("_Offset"), (Vec4{0.1f, 0.2f, 0, 0}));
  // Textures are raw bytes as well while no decoder is registered.
  auto main_tex = std::dynamic_pointer_cast<BytesAsset>(glow.get_texture("_MainTex"));
  ASSERT_TRUE(main_tex);
  EXPECT_EQ(main_tex->bytes, read_file(hearts_theme() / "textures/atlas.png"));
  // A slot without a texture is still listed, so count() tells an empty slot from one the material
  // does not have.
  EXPECT_EQ(glow.textures.count("_Mask"), 1u);
  EXPECT_EQ(glow.get_texture("_Mask"), nullptr);

  EXPECT_EQ(materials[1]->shader_name(), "Particles/Alpha Blended");
  EXPECT_EQ(materials[1]->shader(), find_shader("Particles/Alpha Blended"));

  // The remembered name is what a repair looks up; assigning keeps name and shader together.
  materials[0]->set_shader(find_shader("Mobile/Particles/Additive"));
  // Assigning a shader replaces the remembered name too; otherwise a later lookup by name would
  // bring the old one back.
  EXPECT_EQ(materials[0]->shader_name(), "Mobile/Particles/Additive");
  EXPECT_NE(materials[0]->shader(), nullptr);
  // Listing again gives the same objects while they are held.
  EXPECT_EQ(value_of(job)->materials()[0], materials[0]);
  value_of(job)->release(true);
}

TEST_F(PackageLoad, ShaderLookupAnswersForThePlatform) {
  EXPECT_EQ(find_shader("Particles/Additive (Soft)", ShaderPlatform::desktop), nullptr);
  EXPECT_NE(find_shader("Particles/Additive (Soft)", ShaderPlatform::android), nullptr);
  EXPECT_EQ(find_shader("No/Such Shader"), nullptr);
  // Set before the package is loaded, so Glow now finds the shader that is missing in a desktop
  // run. Lookups that name no platform use this setting.
  set_shader_platform(ShaderPlatform::android);
  EXPECT_NE(find_shader("Particles/Additive (Soft)"), nullptr);
  auto job = load_and_wait(hearts_archive());
  ASSERT_TRUE(value_of(job)) << job->error();
  EXPECT_EQ(value_of(job)->materials()[0]->shader()->name, "Particles/Additive (Soft)");
  // Asking for desktop by name is not affected by the current platform, and the shader installed
  // for android alone is left out.
  EXPECT_EQ(installed_shader_names(ShaderPlatform::desktop),
            (std::vector<std::string>{"Mobile/Particles/Additive", "Particles/Alpha Blended"}));
  value_of(job)->release(true);
}

TEST_F(PackageLoad, TemplatesAreFoundByNameOnly) {
  auto job = load_and_wait(hearts_archive());
  ASSERT_TRUE(value_of(job)) << job->error();
  ThemePackageRef package = value_of(job);
  // A name that belongs to another kind of asset gets its own message, so "atlas" is reported as a
  // texture and not as missing.
  struct Case {
    std::string name;
    std::string says;
  } cases[] = {
      {"NoSuchTheme", "the package has no template named \"NoSuchTheme\""},
      {"atlas", "\"atlas\" is a texture, not a template"},
      {"", "the package has no template named \"\""},
  };
  for (const Case& c : cases) {
    auto tpl = package->load_template_async(c.name);
    tpl->wait();
    EXPECT_EQ(value_of(tpl), nullptr) << c.name;
    EXPECT_EQ(tpl->error(), c.says);
  }
  // The full path of the template file is accepted as well as its short name.
  auto by_path = package->load_template_async("templates/HeartsTheme.json");
  by_path->wait();
  EXPECT_NE(value_of(by_path), nullptr) << by_path->error();
  package->release(true);
}

// Stands in for a decoded texture. It reports the same kind as a real one but keeps only the size
// of the encoded file, so a successful cast proves that the test's decoder made the object.
class PixelCount : public Asset {
 public:
  std::string_view asset_kind() const override { return "texture"; }
  std::size_t bytes = 0;
};

TEST_F(PackageLoad, RegisteredDecodersTurnEntriesIntoAssets) {
  std::vector<std::uint8_t> archive = hearts_archive();  // before the decoder: packing would run it too
  register_asset_decoder("texture", [](const AssetDecodeInput& in) -> Result<AssetRef<Asset>> {
    // The limit lies between the two pictures used below: the atlas file is within 1,000 bytes and
    // decodes, the background is larger and is refused.
    if (in.bytes.size() > 1000) return Result<AssetRef<Asset>>::failure("too big for this test decoder");
    auto t = std::make_shared<PixelCount>();
    t->bytes = in.bytes.size();
    return Result<AssetRef<Asset>>(t);
  });
  auto job = load_and_wait(archive);
  ASSERT_TRUE(value_of(job)) << job->error();
  ThemePackageRef package = value_of(job);
  // Loading the material brings in its texture, so the decoder runs without the atlas being asked
  // for directly.
  auto glow = package->materials()[0];
  auto atlas = std::dynamic_pointer_cast<PixelCount>(glow->get_texture("_MainTex"));
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->bytes, read_file(hearts_theme() / "textures/atlas.png").size());
  // The decoder sets neither path nor name; the loader fills them in afterwards, with the name
  // taken from the file name without its extension.
  EXPECT_EQ(atlas->path, "textures/atlas.png");
  EXPECT_EQ(atlas->name, "atlas");
  EXPECT_EQ(package->load_asset("textures/atlas.png"), atlas) << "one object per path while held";

  // A decoder's failure is the asset's load failure, named by path and kind.
  auto big = package->load_asset_async("textures/background.jpg");
  big->wait();
  // The refusal affects this one asset. The package and the atlas loaded from it stay usable.
  EXPECT_EQ(value_of(big), nullptr);
  EXPECT_EQ(big->error(), "\"textures/background.jpg\" (texture): too big for this test decoder");
  package->release(true);
}

}  // namespace
}  // namespace kestrava::archive
