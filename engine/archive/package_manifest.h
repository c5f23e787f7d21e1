#pragma once
// The manifest of a theme package ("manifest.json" at the root of the archive): every asset with its
// path, kind and the metadata of its kind. docs/theme-format.md describes it for authors.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/data/record_table.h"

namespace kestrava::archive {

inline constexpr std::string_view manifest_entry_path = "manifest.json";
inline constexpr std::string_view manifest_format_name = "kestrava-theme-package";
inline constexpr int manifest_version = 1;

// Kinds as manifests spell them. "file" is any other file, kept as bytes.
inline constexpr std::array<std::string_view, 9> asset_kind_names = {
    "template", "texture", "sprite", "font", "audio_clip", "material", "animation_clip", "animator_controller", "file"};
bool is_asset_kind(std::string_view kind);

struct SpriteInfo {
  std::string texture;                        // the texture asset it cuts from; empty: its own entry
  std::optional<std::array<float, 4>> rect;   // x, y, width, height in pixels from the top left; none: whole image
  std::array<float, 2> pivot = {0.5f, 0.5f};  // 0..1 of the rectangle, from the bottom left
  float pixels_per_unit = 100;
  std::array<float, 4> border{};  // left, bottom, right, top pixels a sliced image keeps unstretched
};

struct MaterialInfo {
  std::string shader;
  std::map<std::string, float> floats;
  std::map<std::string, std::array<float, 4>> colors;   // r, g, b, a
  std::map<std::string, std::array<float, 4>> vectors;  // x, y, z, w
  std::map<std::string, std::string> textures;          // parameter -> texture asset path ("" = none)
};

struct ManifestAsset {
  std::string path;
  std::string kind;
  std::string name;  // "name" if given, else the file name without extensions
  SpriteInfo sprite;
  MaterialInfo material;
  nlohmann::json options = nlohmann::json::object();  // free-form, for the kind's decoder
  nlohmann::json record;                              // the manifest's record as written

  // Materials and atlas sprites are manifest records only; every other asset is an entry of its own.
  bool has_entry() const { return kind != "material" && !(kind == "sprite" && !sprite.texture.empty()); }
};

struct PackageManifest {
  std::string name;
  std::vector<ManifestAsset> assets;  // in manifest order, which is the package's order
  std::map<std::string, std::size_t, std::less<>> by_path;  // filled by read_manifest

  const ManifestAsset* find_path(std::string_view path) const;
  // First asset with that name, of the kind if one is given.
  const ManifestAsset* find_name(std::string_view name, std::string_view kind = {}) const;
};

// One thing wrong in a manifest: which asset (its path, or "assets[3]" when it has none), which
// record ("ManifestAsset", "PackageManifest") and field. data::describe gives "path: Record.field: what".
using ManifestIssue = data::Problem;

struct ManifestReading {
  PackageManifest manifest;
  std::vector<ManifestIssue> issues;  // empty: the manifest is usable
};

// Checks structure, kinds, metadata, unique paths and names of templates, and references between
// records (material textures, sprite textures). Whether entries exist is the caller's to check.
ManifestReading read_manifest(std::string_view json_text);
ManifestReading read_manifest(const nlohmann::json& json);
// The manifest as data that read_manifest reads back to the same assets.
nlohmann::json write_manifest(const PackageManifest& manifest);

}  // namespace kestrava::archive
