#pragma once
// Builds a zip archive in memory (libzip). Used by the packer; tests use it to make hostile archives,
// so it does not check entry names itself.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/archive/result.h"

namespace kestrava::archive {

struct ZipWriteEntry {
  std::string path;
  std::vector<std::uint8_t> bytes;
  bool compress = true;  // false for data that is compressed already (PNG, JPEG, MP3, ...)
};

Result<std::vector<std::uint8_t>> write_zip(const std::vector<ZipWriteEntry>& entries);

}  // namespace kestrava::archive
