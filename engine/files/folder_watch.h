#pragma once
// Noticing that a folder's files changed, by comparing listings (names, kinds, sizes, modification
// times). The walk is bounded in depth and in entries and never follows links into other folders, so
// a hostile or huge folder costs a bounded amount of work per look.
//
//   files::FolderWatch watch(theme_dir);
//   ... every frame:
//   if (watch.poll(now)) reload();  // true once the folder changed and then stayed still
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrava::files {

struct FolderLimits {
  int max_depth = 16;         // folders below the watched one
  std::size_t max_entries = 20000;  // files and folders seen per look
};

struct FolderEntry {
  std::string path;  // relative to the folder, with "/"
  bool folder = false;
  std::uintmax_t size = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

struct FolderListing {
  std::vector<FolderEntry> entries;  // sorted by path
  bool truncated = false;            // the limits cut the walk short
  std::string problem;               // the folder itself could not be read
  friend bool operator==(const FolderListing&, const FolderListing&) = default;
};

FolderListing list_folder(const std::filesystem::path& folder, const FolderLimits& limits = {});

class FolderWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Looks every `interval` (less often when one look takes over a tenth of it); a change is reported once the folder looked the same twice in a row,
  // so an editor's save in several steps gives one report.
  explicit FolderWatch(std::filesystem::path folder, std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                       FolderLimits limits = {});

  // True when the folder has changed since the last report (or the start) and has settled.
  bool poll(Clock::time_point now = Clock::now());
  const FolderListing& listing() const { return reported_; }

 private:
  std::filesystem::path folder_;
  std::chrono::milliseconds interval_;
  FolderLimits limits_;
  Clock::time_point next_look_;
  FolderListing reported_;  // as of the last report
  FolderListing last_;      // as of the last look
};

}  // namespace kestrava::files
