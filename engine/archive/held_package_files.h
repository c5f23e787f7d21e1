#pragma once
// Package files held in memory under a path: reading a package file at that path gives the held bytes
// instead of the disk's. `kestrava preview` packs a theme folder this way, so the core loads it
// through its usual road without a package ever being written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::archive {

// Holds `stored_bytes` (scrambled, as a file on disk would be) under `path`, replacing what it held.
void hold_package_file(std::string path, std::vector<std::uint8_t> stored_bytes);
void drop_package_file(std::string_view path);
// The bytes held under `path`, if any (a copy: the load consumes it).
std::optional<std::vector<std::uint8_t>> held_package_file(std::string_view path);

}  // namespace kestrava::archive
