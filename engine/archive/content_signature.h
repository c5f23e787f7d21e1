#pragma once
// What a file's first bytes say it is, so that a manifest that calls a text file a texture (or a
// package whose entries were swapped) is caught when the package loads, before any decoder runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrava::archive {

inline constexpr std::size_t signature_bytes = 16;

// Empty when the first bytes fit the kind (kinds without a signature always fit); otherwise what is wrong.
std::string content_kind_problem(std::string_view kind, std::span<const std::uint8_t> first_bytes);

struct ImageSize {
  int width = 0;
  int height = 0;
};
// Width and height from a PNG or JPEG header; none if the bytes are neither or are cut short.
std::optional<ImageSize> image_size(std::span<const std::uint8_t> bytes);

}  // namespace kestrava::archive
