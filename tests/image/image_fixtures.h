#pragma once
// Test images made in a few lines and encoded with the codecs' own encoders.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/image/decoded_image.h"

namespace kestrava::image::testing {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a;
};

DecodedImage make_image(int width, int height, const std::function<Rgba(int x, int y)>& pixel);
// Red, green, blue and white quadrants (top left, top right, bottom left, bottom right).
DecodedImage quadrants(int width, int height);
inline constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

Rgba pixel_at(const DecodedImage& image, int x, int y);
// Largest channel difference.
int difference(Rgba a, Rgba b);

Bytes encode_jpeg(const DecodedImage& image, int quality = 95, bool chroma_subsampled = false);
// subsampling and flags: TurboJPEG's TJSAMP_* and TJFLAG_* (grey, progressive, ...).
Bytes encode_jpeg_as(const DecodedImage& image, int subsampling, int flags);
Bytes encode_png(const DecodedImage& image);
Bytes encode_png_interlaced(const DecodedImage& image);
// A 1-bit grey PNG, black on the left half and white on the right, built by hand (stored deflate
// blocks): huge in pixels, small in bytes and quick to make.
Bytes png_black_white_halves(std::uint32_t width, std::uint32_t height);
Bytes encode_webp_lossless(const DecodedImage& image);
Bytes encode_webp_lossy(const DecodedImage& image, float quality = 90);

// The JPEG with an APP1 "Exif" segment holding only the orientation tag, right after SOI/APP0.
Bytes with_exif_orientation(const Bytes& jpeg, int orientation, bool big_endian);
// The JPEG with the raw APP1 payload given (for damaged EXIF data).
Bytes with_app1(const Bytes& jpeg, const Bytes& payload);

// A file in a folder of the test's own, removed at the end of the process.
std::filesystem::path write_temp_file(const std::string& name, const Bytes& bytes);
std::filesystem::path temp_folder();

std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

}  // namespace kestrava::image::testing
