#include "engine/archive/package_reader.h"
#include "engine/files/regular_file.h"
#include "platform/theme_package.h"

namespace kestrava {

std::vector<std::uint8_t> read_package_file(const std::string& path) {
  // A package's file holds no more than its entries may unpack to, so the same limit bounds the read.
  auto read = files::read_regular_file(path, archive::package_load_limits().max_total_bytes);
  if (!read) throw PackageError("Could not read file \"" + path + "\": " + read.problem.reason);
  return std::move(*read.value);
}

}  // namespace kestrava
