#pragma once
// The engine side of theme packages: opening the archive bytes synchronously (what the load worker
// runs, and what `kestrava inspect` uses) and the state behind a ThemePackage handle.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/archive/loaded_resources.h"
#include "engine/archive/package_manifest.h"
#include "engine/archive/result.h"
#include "engine/archive/zip_archive.h"
#include "platform/theme_package.h"

namespace kestrava::archive {

inline constexpr std::uint64_t max_manifest_bytes = 16u << 20;

// The archive bytes and the zip reading them, kept together: loads in flight hold it alive after release.
struct OpenArchive {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<ZipArchive> zip;
};

// Opens, checks and reads the manifest: every file-backed asset must be an entry whose first bytes fit
// its kind. Runs on the calling thread.
Result<ThemePackageRef> open_theme_package(std::vector<std::uint8_t> bytes, const ArchiveLimits& limits = {});

// Limits used by load_package_from_bytes_async (tests lower them to provoke the size checks).
void set_package_load_limits(const ArchiveLimits& limits);
ArchiveLimits package_load_limits();
// While `reason` is not empty, load_package_from_bytes_async throws std::runtime_error(reason) at
// once instead of beginning the load, as a loader would that cannot take work (tests provoke the
// callers' handling of it; nothing else can make a begin fail short of running out of memory).
void set_package_load_begin_failure(std::string reason);

// Lets go of every resource loaded from the package so far and destroys its templates' trees (what
// a release with its loaded objects does), keeping the package open. Main thread only.
void drop_loaded_objects(const ThemePackage::State& state);

}  // namespace kestrava::archive

namespace kestrava {

struct ThemePackage::State {
  archive::ResourceOwner owner = 0;
  archive::PackageManifest manifest;

  std::shared_ptr<const archive::OpenArchive> archive() const {
    std::lock_guard lock(mutex);
    return open;
  }

  mutable std::mutex mutex;
  std::shared_ptr<const archive::OpenArchive> open;  // null once released
};

}  // namespace kestrava
