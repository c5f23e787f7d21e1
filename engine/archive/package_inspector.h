#pragma once
// `kestrava inspect`: what a theme package file holds. Templates with their object trees and
// components, assets with their sizes, materials with their shader names; a file that does not
// de-scramble into a package says so, and says which offset would have worked if one does.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrava::archive {

struct InspectedObject {
  std::string name;
  bool active = true;
  std::vector<std::string> components;  // class names, in order
  std::vector<InspectedObject> children;
};

struct InspectedAsset {
  std::string path;
  std::string kind;
  std::string name;
  std::uint64_t size = 0;         // unpacked bytes (0 for manifest-only assets)
  std::uint64_t stored_size = 0;  // bytes in the archive
  std::string shader;             // materials: the shader's name
  bool shader_installed = false;  // materials: installed on the running platform
  std::optional<InspectedObject> root;  // templates: the object tree
  std::string problem;                  // templates: why the tree could not be read
  std::string load_problem;             // why the loader refuses it (only when assets were loaded)
};

struct Inspection {
  bool usable = false;
  std::string problem;                // when not usable
  std::optional<int> working_offset;  // another offset under which the file is a zip archive
  std::uint8_t offset = 0;
  bool shaders_known = false;         // some shader is installed, so shader_installed means something
  std::uint64_t file_size = 0;
  std::string name;
  std::vector<InspectedAsset> assets;      // manifest order
  std::vector<std::string> unlisted;       // archive entries the manifest does not list
  std::vector<std::string> raw_entries;    // when the zip opens but the package is not usable
};

// Whether inspecting also loads every asset, through the loader itself (decoders, references and
// their checks), so that what would fail when the theme loads is named now.
enum class AssetLoading { skip, load_each };

// `file_bytes` as stored on disk; `offset` the scramble offset to undo.
Inspection inspect_package(std::span<const std::uint8_t> file_bytes, std::uint8_t offset,
                           AssetLoading loading = AssetLoading::skip);

// How many of the inspected assets the loader refuses.
std::size_t assets_that_do_not_load(const Inspection& inspection);

// The human-readable report `kestrava inspect` prints.
std::string format_inspection(const Inspection& inspection);

}  // namespace kestrava::archive
