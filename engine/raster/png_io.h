#pragma once
// PNG files of surfaces, for snapshots and golden images. PNG holds straight alpha, so pixels are
// un-premultiplied on the way out and premultiplied on the way in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/raster/surface.h"

namespace kestrava::raster {

// Encodes a surface (either format; half-float is clamped to 0..1) as PNG bytes.
std::vector<std::uint8_t> encode_png(const Surface& surface);
// Writes a PNG file; throws std::runtime_error naming the file on failure (nothing half-written is left
// under the name: the file is written beside it and renamed).
void write_png(const Surface& surface, const std::filesystem::path& path);
// Reads a PNG file into an RGBA8 surface; throws std::runtime_error naming the file and the fault.
Surface read_png(const std::filesystem::path& path);
Surface decode_png(const std::vector<std::uint8_t>& bytes, const std::string& what = "PNG data");

// Straight-alpha RGBA bytes of a premultiplied RGBA8 surface (row-major, 4 bytes a pixel).
std::vector<std::uint8_t> straight_rgba(const Surface& surface);

}  // namespace kestrava::raster
