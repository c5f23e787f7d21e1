#pragma once
// The command line of `kestrava preview`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::app {

struct PreviewOptions {
  std::string theme;                // a theme folder or a package file
  std::vector<std::string> photos;  // absolute paths
  std::string song;                 // empty: the theme folder's own song, if it has one
  std::vector<std::string> names;   // the name lines
  double scale = 0;                 // 0: fit the display
  bool fixed_step = false;
  std::optional<std::int64_t> stop_at;
  std::optional<std::string> now;
  std::string snapshots = ".";
};

extern const char* const kPreviewSummary;
extern const char* const kPreviewUsage;

// Throws std::invalid_argument naming the option or file that is wrong.
PreviewOptions parse_preview_options(const std::vector<std::string>& args);

}  // namespace kestrava::app
