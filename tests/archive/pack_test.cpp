/*
 * Packs theme folders into package files and checks the report, the bytes written and what the
 * disk holds afterwards. A test that needs a damaged theme copies the hearts fixture into a
 * TempDir, rewrites part of the copy, packs it and compares the report's entries through
 * describe(). Some packages are loaded back with load_and_wait, which takes descrambled bytes.
 * Installed shaders and registered decoders outlive the pack call, so the tests that add one
 * remove it again before they check that call's report.
 */
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "engine/archive/asset_decoders.h"
#include "engine/archive/content_signature.h"
#include "platform/texture.h"
#include "engine/archive/package_builder.h"
#include "engine/archive/package_reader.h"
#include "engine/archive/package_manifest.h"
#include "platform/package_scramble.h"
#include "platform/shaders.h"

namespace kestrava::archive {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A copy of the hearts fixture that a test may spoil.
fs::path hearts_copy(const TempDir& dir) {
  fs::path folder = dir / "hearts";
  fs::copy(hearts_theme(), folder, fs::copy_options::recursive);
  return folder;
}

// The edit changes the parsed document in place, and the result replaces the file. The reading
// stream is a temporary that ends with its statement, so the file is closed before write_file
// opens the same path.
void edit_manifest(const fs::path& folder, const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json m = nlohmann::json::parse(std::ifstream(folder / "manifest.json"));
  edit(m);
  write_file(folder / "manifest.json", m.dump(2));
}

// Returns a reference into m, so assigning through it changes the document itself; it stays valid
// until the assets array is resized. An unknown path throws instead of adding an entry, so a case
// whose target has left the fixture cannot pass unnoticed.
nlohmann::json& asset_at(nlohmann::json& m, const std::string& path) {
  for (auto& a : m["assets"])
    if (a["path"] == path) return a;
  throw std::runtime_error("no asset " + path);
}

// Uses offset 200 instead of the default, then goes the way back: the wrong offset must give no
// package, the right one an archive that opens and whose template loads.
TEST(Pack, WritesAScrambledPackageThatLoads) {
  TempDir out;
  std::vector<std::size_t> progress;
  PackOptions options;
  options.offset = 200;
  // The ten assets are seven files plus three entries without a file: the materials Glow and Fade,
  // and sprites/star, which is cut out of textures/atlas.png. Progress counts files, so done runs
  // from 1 to 7 while total stays 7.
  options.progress = [&](std::size_t done, std::size_t total, std::string_view) {
    progress.push_back(done);
    EXPECT_EQ(total, 7u);
  };
  PackReport report = pack_theme_folder(hearts_theme(), out / "Hearts.pkg", options);
  ASSERT_TRUE(report.errors.empty()) << describe(report.errors.front());
  EXPECT_TRUE(report.written);
  EXPECT_EQ(report.asset_count, 10u);
  EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7})) << "every file; materials and the atlas sprite have none";
  std::vector<std::uint8_t> file = read_file(out / "Hearts.pkg");
  EXPECT_EQ(file.size(), report.package_bytes);
  EXPECT_EQ(out.names(), std::vector<std::string>{"Hearts.pkg"}) << "no temporary file is left";

  // Descrambling works in place, so the wrong offset is tried on a copy and file keeps its bytes
  // for the second try.
  std::vector<std::uint8_t> wrong = file;
  descramble_package_bytes(wrong, default_package_scramble_offset);
  EXPECT_EQ(value_of(load_and_wait(std::move(wrong))), nullptr);
  descramble_package_bytes(file, 200);
  // These four bytes begin a local file header in a ZIP archive. The check comes before the load
  // because the load takes file by move.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), std::string("PK\3\4"));
  auto job = load_and_wait(std::move(file));
  ASSERT_TRUE(value_of(job)) << job->error();
  auto tpl = value_of(job)->load_template_async("HeartsTheme");
  tpl->wait();
  EXPECT_NE(value_of(tpl), nullptr) << tpl->error();
  value_of(job)->release(true);
  free_unreferenced_resources();
}

// The bytes may depend on the folder's content alone: a time of packing, the output's name or an
// unstable directory order in the archive would make the two files differ.
TEST(Pack, TheSameFolderPacksToTheSameBytes) {
  TempDir out;
  ASSERT_TRUE(pack_theme_folder(hearts_theme(), out / "a.pkg").written);
  ASSERT_TRUE(pack_theme_folder(hearts_theme(), out / "b.pkg").written);
  EXPECT_EQ(read_file(out / "a.pkg"), read_file(out / "b.pkg"));
}

// With an empty shader registry nothing can be judged, so no warning appears. Once one shader is
// installed, for android alone, Glow's shader counts as missing everywhere and Fade's as missing
// on desktop; the package is written all the same.
TEST(Pack, ShadersNotInstalledAreWarningsNotErrors) {
  TempDir out;
  EXPECT_TRUE(pack_theme_folder(hearts_theme(), out / "a.pkg").warnings.empty())
      << "no shader is installed at all: a tool run without the renderer cannot tell";

  auto shader = std::make_shared<Shader>();
  shader->name = "Particles/Alpha Blended";
  install_shader(shader, shader_on(ShaderPlatform::android));
  PackReport report = pack_theme_folder(hearts_theme(), out / "h.pkg");
  // Done before the assertions because a failing ASSERT_EQ leaves the test at once, which would
  // keep the shader installed for the tests that follow.
  uninstall_shader("Particles/Alpha Blended");
  EXPECT_TRUE(report.written);
  ASSERT_EQ(report.warnings.size(), 2u);
  EXPECT_EQ(describe(report.warnings[0]),
            "manifest.json: materials/Glow: ManifestAsset.shader: \"Particles/Additive (Soft)\" is not installed on any platform; "
            "the material keeps the name");
  EXPECT_EQ(describe(report.warnings[1]),
            "manifest.json: materials/Fade: ManifestAsset.shader: \"Particles/Alpha Blended\" is not installed on desktop; "
            "the material keeps the name");
}

// Positions and sizes may reach 100000 either way and scales 10000, limits included: Background's
// sizeOffset and Far's scale sit exactly on them and raise nothing, while x -100001 is one too
// far. A warning names the axis at fault, so Heart1 with [20, 3e9] is reported for y.
TEST(Pack, PositionsSizesAndScalesBeyondTheSaneRangeAreWarnings) {
  TempDir dir;
  const fs::path folder = hearts_copy(dir);
  write_file(folder / "templates/HeartsTheme.json", R"({"name": "HeartsTheme",
    "transform": {"position": [0, 0, 0], "scale": [1, 1e30, 1]},
    "children": [
      {"name": "Background", "rect": {"position": [2147483648, 0], "sizeOffset": [100000, -100000]}},
      {"name": "Hearts", "transform": {"position": [-100001, 0, 0]},
       "children": [{"name": "Heart1", "rect": {"sizeOffset": [20, 3e9]}}]},
      {"name": "Far", "rect": {"position": [-99999.5, 100000]}, "transform": {"scale": [-10000, 10000, 1]}}
    ]})");
  PackReport report = pack_theme_folder(folder, dir / "h.pkg");
  ASSERT_TRUE(report.errors.empty()) << describe(report.errors.front());
  EXPECT_TRUE(report.written) << "warnings only";
  std::vector<std::string> said;
  // Warnings about other files do not matter here. Those kept come in tree order, a parent before
  // its children: HeartsTheme, Background, Hearts, Heart1.
  for (const PackIssue& w : report.warnings)
    if (w.file == "templates/HeartsTheme.json") said.push_back(describe(w));
  EXPECT_EQ(said, (std::vector<std::string>{
                      "templates/HeartsTheme.json: HeartsTheme: Transform.scale: y 1e+30 is beyond the sane range for "
                      "scales (+-10000); it is drawn clipped or not at all",
                      "templates/HeartsTheme.json: HeartsTheme/Background: RectTransform.position: x 2147483648 is "
                      "beyond the sane range for positions (+-100000); it is drawn clipped or not at all",
                      "templates/HeartsTheme.json: HeartsTheme/Hearts: Transform.position: x -100001 is beyond the sane "
                      "range for positions (+-100000); it is drawn clipped or not at all",
                      "templates/HeartsTheme.json: HeartsTheme/Hearts/Heart1: RectTransform.sizeOffset: y 3e+09 is "
                      "beyond the sane range for sizes (+-100000); it is drawn clipped or not at all",
                  }));
}

TEST(Pack, AFolderWithErrorsWritesNothingAndNamesFileObjectAndField) {
  // One row for each way to break the hearts theme. In the sprite rows, x 40 plus width 32 ends at
  // 72 in an image 64 wide, and borders of 10 and 30 add up to 40 on a sprite 32 wide. The JSON
  // rows also fix the line and column where parsing stops.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    std::string says;  // describe() of the first error
  } cases[] = {
      {"no manifest", [](const fs::path& f) { fs::remove(f / "manifest.json"); },
       "manifest.json: missing: every theme folder has a manifest.json at its top (see docs/theme-format.md)"},
      {"manifest not JSON", [](const fs::path& f) { write_file(f / "manifest.json", "{\n  \"format\": \n"); },
       "manifest.json: not valid JSON: parse error at line 3, column 1"},
      {"listed file missing", [](const fs::path& f) { fs::remove(f / "textures/atlas.png"); },
       "manifest.json: textures/atlas.png: ManifestAsset.path: no such file in the theme folder"},
      {"sprite outside its texture",
       [](const fs::path& f) { edit_manifest(f, [](auto& m) { asset_at(m, "sprites/star")["rect"] = {40, 0, 32, 32}; }); },
       "manifest.json: sprites/star: ManifestAsset.rect: the rectangle goes outside the 64 x 32 image \"textures/atlas.png\""},
      {"sprite borders wider than the sprite",
       [](const fs::path& f) { edit_manifest(f, [](auto& m) { asset_at(m, "sprites/star")["border"] = {10, 0, 30, 0}; }); },
       "manifest.json: sprites/star: ManifestAsset.border: the borders are wider or taller than the sprite's 32 x 32 pixels"},
      {"material texture missing",
       [](const fs::path& f) {
         edit_manifest(f, [](auto& m) { asset_at(m, "materials/Glow")["textures"]["_MainTex"] = "textures/gone.png"; });
       },
       "manifest.json: materials/Glow: ManifestAsset.textures._MainTex: no asset has the path \"textures/gone.png\""},
      {"template not JSON", [](const fs::path& f) { write_file(f / "templates/HeartsTheme.json", "{\n  \"name\": 3,,\n}"); },
       "templates/HeartsTheme.json: not valid JSON: parse error at line 2, column 13"},
      {"texture that is not an image", [](const fs::path& f) { write_file(f / "textures/atlas.png", "not a picture"); },
       "textures/atlas.png: listed as texture but is not a PNG or JPEG image"},
      {"unlisted picture that is not one", [](const fs::path& f) { write_file(f / "textures/extra.jpg", "text"); },
       "textures/extra.jpg: listed as texture but is not a PNG or JPEG image"},
      {"file name a package cannot hold", [](const fs::path& f) { write_file(f / "notes/a\\b.txt", "x"); },
       "notes/a\\b.txt: cannot go into a package: the path contains a backslash"},
      {"a file where a material is", [](const fs::path& f) { write_file(f / "materials/Glow", "x"); },
       "manifest.json: materials/Glow: ManifestAsset.path: a material is described by the manifest alone, but a file has this "
       "path; give it another path"},
      {"unknown component class",
       [](const fs::path& f) {
         write_file(f / "templates/HeartsTheme.json", R"({"name": "HeartsTheme", "components": [{"class": "HeartLoop"}]})");
       },
       "templates/HeartsTheme.json: HeartsTheme: components[0]: unknown component class \"HeartLoop\""},
      {"unknown field",
       [](const fs::path& f) {
         write_file(f / "templates/HeartsTheme.json",
                    R"({"name": "HeartsTheme", "children": [{"name": "A", "components": [{"class": "HeartMark", "fields": {"lable": "x"}}]}]})");
       },
       "templates/HeartsTheme.json: HeartsTheme/A: HeartMark.lable: unknown field"},
      {"field of the wrong type",
       [](const fs::path& f) {
         write_file(f / "templates/HeartsTheme.json",
                    R"({"name": "HeartsTheme", "components": [{"class": "HeartsLoop", "fields": {"speed": "fast"}}]})");
       },
       "templates/HeartsTheme.json: HeartsTheme: HeartsLoop.speed: expected float"},
      {"asset not in the package",
       [](const fs::path& f) {
         // This path has no asset at all. The next row names an asset that exists but is a
         // texture, while glow refers to a Material, so the two rows tell a failed lookup from a
         // wrong kind.
         write_file(f / "templates/HeartsTheme.json",
                    R"({"name": "HeartsTheme", "components": [{"class": "HeartsLoop", "fields": {"song": "audio/gone.mp3"}}]})");
       },
       "templates/HeartsTheme.json: HeartsTheme: HeartsLoop.song: no asset at \"audio/gone.mp3\""},
      {"asset of the wrong kind",
       [](const fs::path& f) {
         write_file(f / "templates/HeartsTheme.json",
                    R"({"name": "HeartsTheme", "components": [{"class": "HeartsLoop", "fields": {"glow": "textures/atlas.png"}}]})");
       },
       "templates/HeartsTheme.json: HeartsTheme: HeartsLoop.glow: asset \"textures/atlas.png\" is a texture, not the field's kind"},
      {"object reference outside the tree",
       [](const fs::path& f) {
         write_file(f / "templates/HeartsTheme.json",
                    R"({"name": "HeartsTheme", "components": [{"class": "HeartsLoop", "fields": {"background": "HeartsTheme/Gone"}}]})");
       },
       "templates/HeartsTheme.json: HeartsTheme: HeartsLoop.background: "},
      {"animation clip not JSON", [](const fs::path& f) { write_file(f / "animation/Intro.anim.json", "{ length: 2 }"); },
       "animation/Intro.anim.json: not valid JSON: parse error at line 1, column 3"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::path folder = hearts_copy(dir);
    c.spoil(folder);
    fs::create_directories(dir / "out");
    // A package is already in place, and a failed pack has to leave it as it is; the last check of
    // the loop compares its bytes.
    write_file(dir / "out/Hearts.pkg", "the package of an earlier run");
    PackReport report = pack_theme_folder(folder, dir / "out/Hearts.pkg");
    EXPECT_FALSE(report.written) << c.what;
    ASSERT_FALSE(report.errors.empty()) << c.what;
    // Compares as many characters as the row gives, so a row may hold the start of a message and
    // leave the rest open, as the background row does.
    EXPECT_EQ(describe(report.errors.front()).substr(0, c.says.size()), c.says) << c.what;
    // The two names are the copied hearts folder and out; a third would be something the failed
    // run left behind.
    EXPECT_EQ(dir.names().size(), 2u) << c.what;
    EXPECT_EQ(fs::directory_iterator(dir / "out")->path().filename(), "Hearts.pkg") << c.what;
    EXPECT_EQ(read_file(dir / "out/Hearts.pkg"), bytes_of("the package of an earlier run")) << c.what;
  }
}

// A single unknown key is enough to refuse the template, and valid keys beside it raise nothing:
// the second row also has anchorMin, yet exactly one error comes back. The expected text stops
// where the list of known keys begins.
TEST(Pack, KeysATemplateDoesNotKnowAreRefusedWithTheKnownOnes) {
  struct Case {
    std::string_view key;
    const char* panel;  // the object "Panel" under the template's root
    std::string says;   // the start of the one error
  } cases[] = {
      {"sizeDelta", R"({"name": "Panel", "rect": {"sizeDelta": [0, 0]}})",
       "templates/HeartsTheme.json: HeartsTheme/Panel: RectTransform.sizeDelta: unknown key (known: "},
      {"anchoredPosition", R"({"name": "Panel", "rect": {"anchorMin": [0, 0], "anchoredPosition": [0, 10]}})",
       "templates/HeartsTheme.json: HeartsTheme/Panel: RectTransform.anchoredPosition: unknown key (known: "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::path folder = hearts_copy(dir);
    write_file(folder / "templates/HeartsTheme.json",
               std::string(R"({"name": "HeartsTheme", "rect": {}, "children": [)") + c.panel + "]}");
    PackReport report = pack_theme_folder(folder, dir / "Hearts.pkg");
    EXPECT_FALSE(report.written) << c.key;
    ASSERT_EQ(report.errors.size(), 1u) << c.key;
    EXPECT_EQ(describe(report.errors[0]).substr(0, c.says.size()), c.says);
    EXPECT_FALSE(fs::exists(dir / "Hearts.pkg")) << c.key;
  }
}

// Packing runs the decoder registered for an asset's kind. This one refuses a single texture and
// gives the others a size without pixels, so the report must hold that one refusal, after the
// file's path, and no package may appear.
TEST(Pack, ADecodersRefusalIsAPackingError) {
  register_asset_decoder("texture", [](const AssetDecodeInput& in) -> Result<AssetRef<Asset>> {
    if (in.record.path == "textures/background.jpg") return Result<AssetRef<Asset>>::failure("bad JPEG data");
    auto texture = std::make_shared<Texture>();
    auto size = image_size(in.bytes);
    texture->width = size->width;
    texture->height = size->height;
    return Result<AssetRef<Asset>>(texture);
  });
  TempDir out;
  PackReport report = pack_theme_folder(hearts_theme(), out / "h.pkg");
  // The registration is not tied to this test's scope, so it has to go before an assertion can end
  // the test early.
  unregister_asset_decoder("texture");
  EXPECT_FALSE(report.written);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(describe(report.errors[0]), "textures/background.jpg: bad JPEG data");
  EXPECT_TRUE(out.names().empty());
}

// The first run leaves Hearts.pkg inside the folder being packed. The second run meets that file
// and must skip it: the count stays 10, where taking it in would give 11.
TEST(Pack, APackageInsideItsOwnFolderIsLeftOut) {
  TempDir dir;
  fs::path folder = hearts_copy(dir);
  ASSERT_TRUE(pack_theme_folder(folder, folder / "Hearts.pkg").written);
  PackReport again = pack_theme_folder(folder, folder / "Hearts.pkg");
  ASSERT_TRUE(again.written);
  EXPECT_EQ(again.asset_count, 10u);
}

// Missing parent folders are reported, not created. The fixture itself is packed instead of a
// copy, so dir starts empty and must still be empty at the end.
TEST(Pack, AMissingOutputFolderIsAnError) {
  TempDir dir;
  PackReport report = pack_theme_folder(hearts_theme(), dir / "no/such/folder/h.pkg");
  EXPECT_FALSE(report.written);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].message.find("does not exist"), std::string::npos) << report.errors[0].message;
  EXPECT_TRUE(dir.names().empty());
}

TEST(Pack, ThePackagedManifestListsEveryFile) {
  PackReport report;
  auto packed = build_package_archive(hearts_theme(), report);
  ASSERT_TRUE(packed) << packed.error();
  auto job = load_and_wait(packed->bytes);
  ASSERT_TRUE(value_of(job)) << job->error();
  // This is the manifest inside the loaded package, reached by reference through the package's
  // state, so the checks come before release. The sprite's 50 pixels per unit must survive
  // packing.
  const PackageManifest& m = value_of(job)->state()->manifest;
  EXPECT_EQ(m.find_path("audio/song.mp3")->kind, "audio_clip");
  EXPECT_EQ(m.find_path("notes/credits.txt")->kind, "file");
  EXPECT_EQ(m.find_path("textures/background.jpg")->kind, "texture");
  EXPECT_EQ(m.find_path("sprites/heart.png")->sprite.pixels_per_unit, 50);
  value_of(job)->release(true);
}

}  // namespace
}  // namespace kestrava::archive
