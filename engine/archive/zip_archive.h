#pragma once
// A zip archive read from bytes in memory (libzip over zip_source_buffer). Opening checks every entry
// name and size against the limits, so a later read can only fail on damaged data, not on a name
// that escapes or a size that explodes. Nothing is ever written to disk.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/archive/result.h"

struct zip;

namespace kestrava::archive {

struct ArchiveLimits {
  std::uint64_t max_entry_bytes = 512ull << 20;  // one unpacked entry
  std::uint64_t max_total_bytes = 2ull << 30;    // all entries together, unpacked
  std::uint64_t max_entries = 100000;
};

struct ZipEntry {
  std::string path;
  std::uint64_t size = 0;             // unpacked, as the archive declares it
  std::uint64_t compressed_size = 0;  // as stored
  std::uint64_t index = 0;            // libzip's
};

class ZipArchive {
 public:
  // `bytes` must stay alive and unchanged while the archive is open.
  static Result<std::unique_ptr<ZipArchive>> open(std::span<const std::uint8_t> bytes,
                                                  const ArchiveLimits& limits = {});
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Files only (directory entries are left out), in archive order.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  const ZipEntry* find(std::string_view path) const;

  // The whole entry, unpacked and checked (CRC). Safe to call from several threads.
  Result<std::vector<std::uint8_t>> read(std::string_view path) const;
  // At most `count` first bytes (fewer if the entry is shorter).
  Result<std::vector<std::uint8_t>> read_prefix(std::string_view path, std::size_t count) const;

 private:
  ZipArchive() = default;
  Result<std::vector<std::uint8_t>> read_entry(const ZipEntry& entry, std::uint64_t count) const;

  ::zip* zip_ = nullptr;
  ArchiveLimits limits_;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // path -> position in entries_
  mutable std::mutex mutex_;  // libzip handles are not thread-safe
};

}  // namespace kestrava::archive
