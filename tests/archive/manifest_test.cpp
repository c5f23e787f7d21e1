/*
 * Checks how a manifest is read into a PackageManifest, how mistakes in it are reported and how it
 * is written back. read_manifest takes either parsed JSON or text and returns the manifest
 * together with a list of issues, each with the asset it concerns, the field and a message. Tables
 * with one mistake per case pin down these three parts, and describe joins them into one line. The
 * last test sends a manifest through write_manifest and read_manifest again and compares both the
 * JSON and the fields.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/archive/package_manifest.h"

namespace kestrava::archive {
namespace {

using nlohmann::json;

// Puts the required top-level keys around a list of assets, so that a case has to spell out only
// the assets it is about.
json manifest(json assets) { return {{"format", "kestrava-theme-package"}, {"version", 1}, {"assets", assets}}; }

TEST(Manifest, ReadsEveryKindWithItsMetadata) {
  ManifestReading r = read_manifest(manifest(json::array({
      {{"path", "templates/Theme.json"}, {"kind", "template"}},
      {{"path", "textures/atlas.png"}, {"kind", "texture"}, {"options", {{"mipmaps", false}}}},
      {{"path", "sprites/star"}, {"kind", "sprite"}, {"texture", "textures/atlas.png"}, {"rect", {1, 2, 3, 4}},
       {"pivot", {0, 1}}, {"pixels_per_unit", 32}, {"border", {1, 0, 1, 2}}},
      {{"path", "sprites/own.png"}, {"kind", "sprite"}},
      {{"path", "materials/Glow"}, {"kind", "material"}, {"name", "GlowMat"}, {"shader", "Particles/Additive (Soft)"},
       {"floats", {{"_Strength", 2}}}, {"colors", {{"_TintColor", {1, 0, 0}}}}, {"vectors", {{"_Offset", {1, 2}}}},
       {"textures", {{"_MainTex", "sprites/own.png"}, {"_Mask", nullptr}}}},
  })));
  // The message after the check is evaluated only when the check fails, so front() is not called
  // on an empty list.
  ASSERT_TRUE(r.issues.empty()) << describe(r.issues.front());
  const PackageManifest& m = r.manifest;
  ASSERT_EQ(m.assets.size(), 5u);
  // The asset gives no name, so it goes by the stem of its path: "templates/Theme.json" is found
  // as "Theme". The second argument is the kind looked for.
  EXPECT_EQ(m.find_name("Theme", "template")->path, "templates/Theme.json");
  EXPECT_EQ(m.assets[1].options["mipmaps"], false);

  const ManifestAsset* star = m.find_path("sprites/star");
  // This sprite is cut from another asset, the atlas texture, so no archive entry stands behind
  // its path. The sprite own.png below names no texture and is an image entry itself.
  EXPECT_FALSE(star->has_entry());
  EXPECT_EQ(star->sprite.rect, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(star->sprite.pivot, (std::array<float, 2>{0, 1}));
  EXPECT_EQ(star->sprite.pixels_per_unit, 32);
  EXPECT_EQ(star->sprite.border, (std::array<float, 4>{1, 0, 1, 2}));
  const ManifestAsset* own = m.find_path("sprites/own.png");
  EXPECT_TRUE(own->has_entry());
  // With only a path and a kind, the rect stays unset and the rest takes its defaults: pivot in
  // the middle, 100 pixels per unit, no border.
  EXPECT_FALSE(own->sprite.rect.has_value());
  EXPECT_EQ(own->sprite.pivot, (std::array<float, 2>{0.5f, 0.5f}));
  EXPECT_EQ(own->sprite.pixels_per_unit, 100);
  EXPECT_EQ(own->sprite.border, (std::array<float, 4>{}));

  // Found by the name given in the manifest; without one it would be "Glow", the stem of its path.
  const ManifestAsset* glow = m.find_name("GlowMat");
  ASSERT_NE(glow, nullptr);
  EXPECT_FALSE(glow->has_entry());
  EXPECT_EQ(glow->material.shader, "Particles/Additive (Soft)");
  EXPECT_EQ(glow->material.floats.at("_Strength"), 2);
  // A colour of three numbers gets 1 as its fourth, so {1, 0, 0} is read as {1, 0, 0, 1}. Vectors
  // are filled up with 0 instead: {1, 2} becomes {1, 2, 0, 0}.
  EXPECT_EQ(glow->material.colors.at("_TintColor"), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(glow->material.vectors.at("_Offset"), (std::array<float, 4>{1, 2, 0, 0}));
  EXPECT_EQ(glow->material.textures.at("_MainTex"), "sprites/own.png");
  // A null texture keeps its key and is read as an empty path, which differs from a parameter that
  // is not listed.
  EXPECT_EQ(glow->material.textures.at("_Mask"), "");
}

TEST(Manifest, EveryMistakeNamesTheAssetAndField) {
  struct Case {
    json assets;
    // How the issue names the asset: by its path, or by its place in the list, such as
    // "assets[0]", when the path is missing or refused or the item is no object.
    std::string object;
    // The key at fault, with the parameter after a dot for the maps of a material, as in
    // "floats._A". It is empty when the whole item is wrong.
    std::string field;
    std::string says;
  } cases[] = {
      {json::array({{{"kind", "texture"}}}), "assets[0]", "path", "needs a path"},
      {json::array({{{"path", "../x.png"}, {"kind", "texture"}}}), "assets[0]", "path", "climbs out"},
      {json::array({{{"path", "/x.png"}, {"kind", "texture"}}}), "assets[0]", "path", "absolute"},
      {json::array({{{"path", "x.png"}}}), "x.png", "kind", "needs a kind"},
      {json::array({{{"path", "x.png"}, {"kind", "picture"}}}), "x.png", "kind", "unknown kind \"picture\""},
      {json::array({{{"path", "x.png"}, {"kind", "texture"}, {"rect", {0, 0, 1, 1}}}}), "x.png", "rect", "unknown key"},
      {json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"rect", {0, 0, 1}}}}), "s.png", "rect", "4 numbers"},
      {json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"rect", {0, 0, 0, 5}}}}), "s.png", "rect", "greater than 0"},
      {json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"rect", {-1, 0, 2, 5}}}}), "s.png", "rect", "negative"},
      {json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"pivot", {"a", 0}}}}), "s.png", "pivot", "not a number"},
      {json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"pixels_per_unit", 0}}}), "s.png", "pixels_per_unit", "greater than 0"},
      {json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"border", {1, -1, 0, 0}}}}), "s.png", "border", "negative"},
      {json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"border", {1, 2}}}}), "s.png", "border", "4 numbers"},
      {json::array({{{"path", "s"}, {"kind", "sprite"}, {"texture", "missing.png"}}}), "s", "texture", "no asset"},
      {json::array({{{"path", "m"}, {"kind", "material"}}}), "m", "shader", "needs the name"},
      {json::array({{{"path", "m"}, {"kind", "material"}, {"shader", "S"}, {"floats", {{"_A", "x"}}}}}), "m", "floats._A", "a number"},
      {json::array({{{"path", "m"}, {"kind", "material"}, {"shader", "S"}, {"colors", {{"_C", {1, 2}}}}}}), "m", "colors._C", "3 to 4"},
      {json::array({{{"path", "m"}, {"kind", "material"}, {"shader", "S"}, {"vectors", 5}}}), "m", "vectors", "parameter names"},
      {json::array({{{"path", "m"}, {"kind", "material"}, {"shader", "S"}, {"textures", {{"_T", "nope.png"}}}}}), "m", "textures._T", "no asset"},
      {json::array({{{"path", "a.txt"}, {"kind", "file"}},
                    {{"path", "m"}, {"kind", "material"}, {"shader", "S"}, {"textures", {{"_T", "a.txt"}}}}}),
       "m", "textures._T", "is a file, not a texture"},
      {json::array({{{"path", "a.png"}, {"kind", "texture"}}, {{"path", "a.png"}, {"kind", "texture"}}}), "a.png", "path", "two assets"},
      {json::array({{{"path", "a/T.json"}, {"kind", "template"}}, {{"path", "b/T.json"}, {"kind", "template"}}}), "b/T.json", "name", "two templates"},
      {json::array({{{"path", "manifest.json"}, {"kind", "file"}}}), "manifest.json", "path", "manifest itself"},
      {json::array({7}), "assets[0]", "", "expected an object"},
  };
  for (const Case& c : cases) {
    ManifestReading r = read_manifest(manifest(c.assets));
    // Exactly one issue: a mistake must not bring further complaints about the same asset. Where
    // two assets clash over a path or a name, only the later one is reported, as "b/T.json" is for
    // the second template called T.
    ASSERT_EQ(r.issues.size(), 1u) << c.assets.dump();
    EXPECT_EQ(r.issues[0].object_path, c.object) << c.assets.dump();
    EXPECT_EQ(r.issues[0].field, c.field) << c.assets.dump();
    EXPECT_NE(r.issues[0].message.find(c.says), std::string::npos) << c.assets.dump() << " -> " << r.issues[0].message;
  }
}

TEST(Manifest, TheTopLevelIsCheckedToo) {
  struct Case {
    std::string text;
    // Empty when the text as a whole is at fault and no key can be named.
    std::string field;
    std::string says;
  } cases[] = {
      {"", "", "not valid JSON"},
      {"{\"format\": ", "", "line 1"},
      {"[]", "", "must be a JSON object"},
      {R"({"version": 1, "assets": []})", "format", "kestrava-theme-package"},
      {R"({"format": "kestrava-theme-package", "version": 2, "assets": []})", "version", "version 2 is not known"},
      {R"({"format": "kestrava-theme-package", "version": 1})", "assets", "array of assets"},
      {R"({"format": "kestrava-theme-package", "version": 1, "assets": [], "extra": 1})", "extra", "unknown key"},
  };
  for (const Case& c : cases) {
    // Goes through the overload for text, since some of these cases are not JSON at all and could
    // not be given as a parsed value.
    ManifestReading r = read_manifest(std::string_view(c.text));
    // Only the first issue is looked at, so a case may raise more than one.
    ASSERT_FALSE(r.issues.empty()) << c.text;
    EXPECT_EQ(r.issues[0].field, c.field) << c.text;
    EXPECT_NE(r.issues[0].message.find(c.says), std::string::npos) << c.text << " -> " << r.issues[0].message;
  }
}

}  // namespace
}  // namespace kestrava::archive

namespace kestrava::archive {
namespace {

// The manifest an author copies from docs/theme-format.md must itself be a valid manifest.
TEST(Manifest, TheDocumentedExampleReads) {
  std::ifstream doc(std::string(KESTRAVA_SOURCE_DIR) + "/docs/theme-format.md");
  std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
  // Searching from the heading on skips any JSON block that stands earlier in the document.
  std::size_t section = text.find("## manifest.json");
  ASSERT_NE(section, std::string::npos);
  // The marker is eight characters long, three backquotes, "json" and the line break, hence the 8
  // added and taken off below.
  std::size_t start = text.find("```json\n", section);
  std::size_t end = text.find("```\n", start + 8);
  ASSERT_NE(start, std::string::npos);
  // Cuts out the text between the fences. With the opening one at 100 and the closing one at 250,
  // it starts at 108 and is 142 characters long.
  ManifestReading r = read_manifest(std::string_view(text).substr(start + 8, end - start - 8));
  ASSERT_TRUE(r.issues.empty()) << describe(r.issues.front());
  EXPECT_EQ(r.manifest.name, "Hearts");
  EXPECT_EQ(r.manifest.find_path("sprites/star")->sprite.texture, "textures/atlas.png");
}

}  // namespace
}  // namespace kestrava::archive

namespace kestrava::archive {
namespace {

// Every record kind of the manifest: an unknown key names the key and the asset; a wrong type names
// the asset and Record.field; described as "asset path: Record.field: what".
TEST(Manifest, EveryRecordKindNamesUnknownKeysAndWrongTypesByPlaceAndField) {
  // A whole manifest, not just its assets as in the table further up, because some of the mistakes
  // sit at the top level.
  struct Case {
    json data;
    std::string says;
  } cases[] = {
      {{{"format", "kestrava-theme-package"}, {"version", 1}, {"assets", json::array()}, {"nmae", "x"}},
       "PackageManifest.nmae: unknown key (known: format, version, name, assets)"},
      {manifest(json::array({{{"path", "a.png"}, {"kind", "texture"}, {"mipmaps", false}}})),
       "a.png: ManifestAsset.mipmaps: unknown key (known: path, kind, name, options)"},
      {manifest(json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"ppu", 4}}})),
       "s.png: ManifestAsset.ppu: unknown key (known: path, kind, name, options, texture, rect, pivot, pixels_per_unit, border)"},
      {manifest(json::array({{{"path", "m"}, {"kind", "material"}, {"shader", "S"}, {"ints", json::object()}}})),
       "m: ManifestAsset.ints: unknown key (known: path, kind, name, options, shader, floats, colors, vectors, textures)"},
      {{{"format", "kestrava-theme-package"}, {"version", 1}, {"assets", json::array()}, {"name", 3}},
       "PackageManifest.name: expected a string"},
      {manifest(json::array({{{"path", "a.png"}, {"kind", "texture"}, {"options", 3}}})),
       "a.png: ManifestAsset.options: expected an object"},
      {manifest(json::array({{{"path", "s.png"}, {"kind", "sprite"}, {"texture", 3}}})),
       "s.png: ManifestAsset.texture: expected the path of a texture asset"},
      {manifest(json::array({{{"path", "m"}, {"kind", "material"}, {"shader", 3}}})),
       "m: ManifestAsset.shader: a material needs the name of its shader"},
      {manifest(json::array({{{"path", "m"}, {"kind", "material"}, {"shader", "S"}, {"textures", {{"_T", 4}}}}})),
       "m: ManifestAsset.textures._T: expected the path of a texture asset or null"},
  };
  for (const Case& c : cases) {
    ManifestReading r = read_manifest(c.data);
    ASSERT_EQ(r.issues.size(), 1u) << c.data.dump();
    // Compared in full, so the order of the known keys counts too. That list depends on the kind:
    // "rect" is known for a sprite but not for a texture or a material.
    EXPECT_EQ(describe(r.issues[0]), c.says) << c.data.dump();
  }
}

TEST(Manifest, WrittenManifestsReadBackTheSame) {
  // The template has a name that differs from its stem, and the sprite own.png gives only a path
  // and a kind, so both given values and defaults make the trip.
  ManifestReading r = read_manifest(manifest(json::array({
      {{"path", "templates/Theme.json"}, {"kind", "template"}, {"name", "Main"}},
      {{"path", "textures/atlas.png"}, {"kind", "texture"}, {"options", {{"mipmaps", false}}}},
      {{"path", "sprites/star"}, {"kind", "sprite"}, {"texture", "textures/atlas.png"}, {"rect", {1, 2, 3, 4}},
       {"pivot", {0, 1}}, {"pixels_per_unit", 32}, {"border", {1, 0, 1, 2}}},
      {{"path", "sprites/own.png"}, {"kind", "sprite"}},
      {{"path", "materials/Glow"}, {"kind", "material"}, {"shader", "Particles/Additive (Soft)"},
       {"floats", {{"_Strength", 2}}}, {"colors", {{"_TintColor", {1, 0, 0}}}}, {"vectors", {{"_Offset", {1, 2}}}},
       {"textures", {{"_MainTex", "sprites/own.png"}, {"_Mask", nullptr}}}},
  })));
  ASSERT_TRUE(r.issues.empty()) << describe(r.issues.front());
  // The helper leaves out the top-level name, so it is set here to be written and read back as
  // well.
  r.manifest.name = "Hearts";
  const json written = write_manifest(r.manifest);
  ManifestReading again = read_manifest(written);
  ASSERT_TRUE(again.issues.empty()) << describe(again.issues.front());
  // Writing what was read back must give the same JSON, so a second trip changes nothing.
  EXPECT_EQ(write_manifest(again.manifest), written);
  EXPECT_EQ(again.manifest.name, "Hearts");
  // Stops the test on a wrong count, as the loop below indexes both lists up to five.
  ASSERT_EQ(again.manifest.assets.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // Compares with the first reading and not only with the JSON: a field that write_manifest
    // dropped would be missing from both written forms, and these would still be equal.
    const ManifestAsset& a = r.manifest.assets[i];
    const ManifestAsset& b = again.manifest.assets[i];
    EXPECT_EQ(b.path, a.path);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.options, a.options);
    EXPECT_EQ(b.sprite.texture, a.sprite.texture);
    EXPECT_EQ(b.sprite.rect, a.sprite.rect);
    EXPECT_EQ(b.sprite.pivot, a.sprite.pivot);
    EXPECT_EQ(b.sprite.pixels_per_unit, a.sprite.pixels_per_unit);
    EXPECT_EQ(b.sprite.border, a.sprite.border);
    EXPECT_EQ(b.material.shader, a.material.shader);
    EXPECT_EQ(b.material.floats, a.material.floats);
    EXPECT_EQ(b.material.colors, a.material.colors);
    EXPECT_EQ(b.material.vectors, a.material.vectors);
    EXPECT_EQ(b.material.textures, a.material.textures);
  }
}

}  // namespace
}  // namespace kestrava::archive
