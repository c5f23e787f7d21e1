#pragma once
// `kestrava pack`: builds a theme package from a folder laid out as docs/theme-format.md describes.
// Everything is checked before anything is written; a folder with errors writes nothing, and a
// package is only ever replaced whole (written beside the target, then renamed over it).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/result.h"
#include "engine/archive/zip_writer.h"
#include "platform/package_scramble.h"
#include "platform/scene_template.h"

namespace kestrava::archive {

// One problem: the file (relative to the folder), the object path inside it (an asset's path in the
// manifest, an object's path in a template) and the field, each empty when it does not apply.
struct PackIssue {
  std::string file;
  std::string object_path;
  std::string field;
  std::string message;
};
std::string describe(const PackIssue& issue);  // "file: object path: field: message"

struct PackReport;

struct PackOptions {
  std::uint8_t offset = default_package_scramble_offset;
  // Called after each file is read and checked: (files done, files in all, the file's path).
  std::function<void(std::size_t, std::size_t, std::string_view)> progress;
  // Left out of the package if it lies inside the folder (the package being written, from an earlier run).
  std::filesystem::path output;
  // What a template needs to run as a theme, beyond its classes and fields: called with each template
  // that reads, it adds its errors and warnings to the report. The app sets it (it knows the theme's
  // classes); empty: no such check.
  std::function<void(const std::string& file, const SceneTemplate& tpl, PackReport& report)> template_check;
};

struct PackReport {
  std::vector<PackIssue> errors;    // any: nothing was written
  std::vector<PackIssue> warnings;  // written anyway (a shader not installed here, ...)
  std::size_t asset_count = 0;
  std::uint64_t package_bytes = 0;  // size of the written file
  bool written = false;
};

// The archive (unscrambled) and its manifest, for a folder with no errors.
struct PackedArchive {
  std::vector<std::uint8_t> bytes;
  std::size_t asset_count = 0;
};

// Reads and checks the folder and builds the archive in memory; nothing is written.
Result<PackedArchive> build_package_archive(const std::filesystem::path& folder, PackReport& report,
                                            const PackOptions& options = {});

// build_package_archive, then scrambles with options.offset and writes `out` atomically.
PackReport pack_theme_folder(const std::filesystem::path& folder, const std::filesystem::path& out,
                             const PackOptions& options = {});

// Writes `bytes` to `out` through a temporary file in the same folder and a rename; on failure `out`
// is untouched and no temporary file stays. Empty on success, else why.
std::string write_file_atomically(const std::filesystem::path& out, const std::vector<std::uint8_t>& bytes);

// The kind a file is packed as when the manifest does not list it (by extension).
std::string_view inferred_asset_kind(std::string_view path);

}  // namespace kestrava::archive
