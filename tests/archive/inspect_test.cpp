/*
 * Packs the hearts theme, scrambles it and checks what inspect_package finds in it and how
 * format_inspection words that. The offset used for scrambling and the one given to
 * inspect_package are separate, so a test can make them differ on purpose. Files that cannot be
 * used are inspected too: the result then carries a problem and, where there is one, an offset
 * that would work, or the list of archive entries.
 */
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "engine/archive/package_builder.h"
#include "engine/archive/package_inspector.h"
#include "platform/package_scramble.h"
#include "platform/shaders.h"

namespace kestrava::archive {
namespace {

using namespace testing;

// Builds the archive anew on each call and scrambles it in place, so callers get the bytes as a
// package file would hold them.
std::vector<std::uint8_t> hearts_file(std::uint8_t offset) {
  PackReport report;
  auto packed = build_package_archive(hearts_theme(), report);
  EXPECT_TRUE(packed) << packed.error();
  scramble_package_bytes(packed->bytes, offset);
  return packed->bytes;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Inspect, ShowsTemplatesTreesMaterialsAndAssets) {
  Inspection in = inspect_package(hearts_file(37), 37);
  ASSERT_TRUE(in.usable) << in.problem;
  ASSERT_EQ(in.assets.size(), 10u);
  const InspectedAsset& theme = in.assets[0];
  // The checks below go through the root and its children, so a template that could not be read
  // has to stop the test here.
  ASSERT_TRUE(theme.root) << theme.problem;
  EXPECT_EQ(theme.root->name, "HeartsTheme");
  ASSERT_EQ(theme.root->children.size(), 2u);
  EXPECT_FALSE(theme.root->children[1].active);
  EXPECT_EQ(theme.root->children[1].children[0].name, "Heart1");

  std::string text = format_inspection(in);
  EXPECT_TRUE(has(text, "theme package \"Hearts\": ")) << text;
  EXPECT_TRUE(has(text, "scramble offset 37, 10 assets")) << text;
  EXPECT_TRUE(has(text, "templates (1):\n  HeartsTheme  (templates/HeartsTheme.json, ")) << text;
  // Each level of the tree is indented by two more spaces, so this one string checks nesting,
  // order and the inactive mark together.
  EXPECT_TRUE(has(text, "\n      HeartsTheme  [HeartsLoop]\n        Background\n        Hearts (inactive)\n          Heart1  [HeartMark]\n")) << text;
  EXPECT_TRUE(has(text, "materials (2):\n  materials/Glow  shader \"Particles/Additive (Soft)\"\n")) << text;
  EXPECT_TRUE(has(text, "  audio/song.mp3  audio_clip, 1585 bytes")) << text;
  EXPECT_TRUE(has(text, "  notes/credits.txt  file, 47 bytes")) << text;
}

TEST(Inspect, MaterialsWhoseShaderIsNotInstalledHereAreMarked) {
  auto shader = std::make_shared<Shader>();
  shader->name = "Particles/Alpha Blended";
  // Only one of the theme's two shaders is installed, so one material must be marked and the other
  // not. The test above installs none and expects the Glow line without the mark.
  install_shader(shader);
  std::string text = format_inspection(inspect_package(hearts_file(37), 37));
  // Taken out as soon as the text exists and before the checks, so the shader does not stay
  // installed for other tests.
  uninstall_shader("Particles/Alpha Blended");
  EXPECT_TRUE(has(text, "  materials/Glow  shader \"Particles/Additive (Soft)\" (not installed here)\n")) << text;
  EXPECT_TRUE(has(text, "  materials/Fade  shader \"Particles/Alpha Blended\"\n")) << text;
}

TEST(Inspect, AFileThatDoesNotDescrambleIntoAPackageSaysSo) {
  // Scrambled with 37 but read with 38: the file is unusable as asked, and the inspection still
  // finds 37 as the offset that works.
  Inspection wrong = inspect_package(hearts_file(37), 38);
  EXPECT_FALSE(wrong.usable);
  EXPECT_EQ(wrong.working_offset, 37);
  std::string text = format_inspection(wrong);
  EXPECT_TRUE(has(text, "not a theme package under scramble offset 38: not a usable theme package: the bytes are not a zip archive"))
      << text;
  EXPECT_TRUE(has(text, "the file is a zip archive under scramble offset 37 (try --offset 37)")) << text;

  Inspection junk = inspect_package(bytes_of("plain text, no package here"), 37);
  EXPECT_FALSE(junk.usable);
  // No offset turns this text into a zip archive, so there is nothing to suggest and the report
  // must not contain a hint.
  EXPECT_FALSE(junk.working_offset);
  EXPECT_FALSE(has(format_inspection(junk), "try --offset")) << format_inspection(junk);

  Inspection empty = inspect_package({}, 37);
  EXPECT_TRUE(has(format_inspection(empty), "the package is empty")) << format_inspection(empty);
}

TEST(Inspect, AZipWhoseManifestLiesShowsItsEntries) {
  // The manifest lists gone.png while the archive holds other.png, so the zip can be opened but
  // not used as a package.
  auto bytes = archive_of(manifest_with({{{"path", "gone.png"}, {"kind", "texture"}}}),
                          {{"other.png", bytes_of(png_header), false}});
  scramble_package_bytes(bytes, 37);
  std::string text = format_inspection(inspect_package(bytes, 37));
  EXPECT_TRUE(has(text, "lists \"gone.png\" (texture), which the archive does not hold")) << text;
  // The entries come from the archive itself, which is why other.png shows although the manifest
  // never mentions it.
  EXPECT_TRUE(has(text, "archive entries:\n  manifest.json\n  other.png\n")) << text;
}

}  // namespace
}  // namespace kestrava::archive
