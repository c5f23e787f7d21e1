#pragma once
// The theme `kestrava preview` plays: a theme folder packed in memory with every check of
// `kestrava pack`, or a package file as it is. Needs a started engine (templates are checked
// against its component classes).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::app {

struct PreviewTheme {
  std::string package_path;   // what the core is told to load (a held in-memory file for folders)
  std::string template_name;  // the package's first template
  std::string name;           // the manifest's name, else the file or folder name
  std::string song;           // a folder's first audio clip, as a file in the folder; a package's song, taken out
  std::size_t asset_count = 0;
};

struct ThemeAttempt {
  std::optional<PreviewTheme> theme;
  std::vector<std::string> errors;    // any: no theme
  std::vector<std::string> warnings;  // as `kestrava pack` gives them
};

// A folder is packed and held in memory under a path of its own for this `generation` (an older
// generation's bytes stay held until released with release_theme_generation).
ThemeAttempt prepare_preview_theme(const std::filesystem::path& source, int generation);
void release_theme_generation(const std::filesystem::path& source, int generation);

}  // namespace kestrava::app
