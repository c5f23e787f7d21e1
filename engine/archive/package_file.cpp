/*
 * Supplies a package's stored bytes by path, from a table of files held in memory if the path is
 * there and from disk otherwise. One mutex guards the table, and lookups hand out copies, so
 * callers never touch it unlocked.
 */
#include <map>
#include <mutex>

#include "engine/archive/held_package_files.h"
#include "engine/archive/package_reader.h"
#include "engine/files/regular_file.h"
#include "platform/theme_package.h"

namespace kestrava {

namespace archive {
namespace {

struct HeldFiles {
  std::mutex mutex;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
};
// A function-local static is built on first use, so holding a file works even during static
// initialisation.
HeldFiles& held() {
  static HeldFiles h;
  return h;
}

}  // namespace

void hold_package_file(std::string path, std::vector<std::uint8_t> stored_bytes) {
  std::lock_guard lock(held().mutex);
  // Holding a path again replaces its earlier bytes.
  held().files[std::move(path)] = std::move(stored_bytes);
}

void drop_package_file(std::string_view path) {
  std::lock_guard lock(held().mutex);
  if (auto it = held().files.find(path); it != held().files.end()) held().files.erase(it);
}

std::optional<std::vector<std::uint8_t>> held_package_file(std::string_view path) {
  std::lock_guard lock(held().mutex);
  auto it = held().files.find(path);
  if (it == held().files.end()) return std::nullopt;
  // Copied under the lock, so a later drop cannot affect the caller.
  return it->second;
}

}  // namespace archive

std::vector<std::uint8_t> read_package_file(const std::string& path) {
  if (auto bytes = archive::held_package_file(path)) return std::move(*bytes);
  // A package's file holds no more than its entries may unpack to, so the same limit bounds the read.
  auto read = files::read_regular_file(path, archive::package_load_limits().max_total_bytes);
  if (!read) throw PackageError("Could not read file \"" + path + "\": " + read.problem.reason);
  return std::move(*read.value);
}

}  // namespace kestrava
