/*
 * Finds the orientation number in a JPEG's header and turns pixels upright by it.
 * jpeg_exif_orientation walks the marker segments up to the first scan and hands an Exif payload
 * to tiff_orientation, which searches the first directory through a bounds-checked reader. The
 * number then serves one of two routes: apply_exif_orientation rearranges a finished image, while
 * upright_layout gives index steps to a producer that writes its rows upright as it makes them.
 * Taking both routes for one image would turn it twice.
 */
#include "engine/image/exif_orientation.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrava::image {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// Offsets come from the file itself, so a read outside the data gives nullopt instead of touching
// memory. The data is borrowed and must outlive the reader.
class TiffReader {
 public:
  TiffReader(const std::uint8_t* data, std::size_t size, bool little_endian)
      : data_(data), size_(size), little_(little_endian) {}

  std::optional<std::uint16_t> u16(std::size_t at) const {
    // Testing at > size_ first keeps the subtraction from wrapping. With 10 bytes, at 8 passes and
    // at 9 fails.
    if (at > size_ || size_ - at < 2) return std::nullopt;
    const std::uint8_t* p = data_ + at;
    return static_cast<std::uint16_t>(little_ ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (at > size_ || size_ - at < 4) return std::nullopt;
    const std::uint8_t* p = data_ + at;
    // Each byte is widened before its shift: as a plain int, a byte of 0x80 or more shifted by 24
    // would reach the sign bit.
    return little_ ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                   : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool little_;
};

// The orientation in a TIFF structure (the APP1 payload after "Exif\0\0").
std::optional<int> tiff_orientation(const std::uint8_t* tiff, std::size_t size) {
  if (size < 8) return std::nullopt;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return std::nullopt;
  }
  const TiffReader r(tiff, size, little);
  if (r.u16(2) != 42) return std::nullopt;
  const auto ifd = r.u32(4);
  if (!ifd) return std::nullopt;
  const auto count = r.u16(*ifd);
  if (!count) return std::nullopt;
  for (std::size_t i = 0; i < *count; ++i) {
    // A two-byte count precedes the 12-byte entries, so with the directory at 8, entry 1 starts at
    // 8 + 2 + 12 = 22.
    const std::size_t entry = *ifd + 2 + 12 * i;
    const auto tag = r.u16(entry);
    if (!tag) return std::nullopt;  // the directory runs past the segment
    if (*tag != kOrientationTag) continue;
    // An empty optional differs from every number, so an entry cut off here is refused along with
    // one of another type.
    if (r.u16(entry + 2) != kTypeShort) return std::nullopt;
    const auto n = r.u32(entry + 4);
    const auto value = r.u16(entry + 8);  // a single short sits at the start of the value field
    if (!n || *n < 1 || !value) return std::nullopt;
    return *value;
  }
  return std::nullopt;
}

}  // namespace

int jpeg_exif_orientation(std::span<const std::uint8_t> jpeg) {
  const std::uint8_t* d = jpeg.data();
  const std::size_t size = jpeg.size();
  if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return 1;
  std::size_t pos = 2;
  while (pos + 4 <= size) {
    if (d[pos] != 0xFF) return 1;
    const std::uint8_t marker = d[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    pos += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length field
    if (marker == 0xDA || marker == 0xD9) return 1;  // the scan starts: no EXIF after this
    // The length counts its own two bytes but not the marker. The loop condition, tested before
    // pos moved by 2, guarantees that both can be read.
    const std::size_t length = (std::size_t{d[pos]} << 8) | d[pos + 1];
    if (length < 2 || length > size - pos) return 1;
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (marker == 0xE1 && length >= 2 + 6 && std::memcmp(d + pos + 2, kExif, 6) == 0) {
      const auto orientation = tiff_orientation(d + pos + 8, length - 8);
      // A tag with a value outside 1-8 ends the search as upright, while an Exif segment that
      // yields no value lets the walk go on to later segments.
      if (orientation) return *orientation >= 1 && *orientation <= 8 ? *orientation : 1;
    }
    pos += length;
  }
  return 1;
}

void apply_exif_orientation(DecodedImage& image, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const std::ptrdiff_t w = image.width;
  const std::ptrdiff_t h = image.height;
  // The stored pixel shown at output (x, y): sx = ox + xx * x + xy * y, sy = oy + yx * x + yy * y.
  struct Map {
    std::ptrdiff_t ox, xx, xy, oy, yx, yy;
  };
  const Map maps[9] = {
      {0, 1, 0, 0, 0, 1},           // unused
      {0, 1, 0, 0, 0, 1},           // 1: upright
      {w - 1, -1, 0, 0, 0, 1},      // 2: mirrored left-right
      {w - 1, -1, 0, h - 1, 0, -1}, // 3: turned half round
      {0, 1, 0, h - 1, 0, -1},      // 4: mirrored top-bottom
      {0, 0, 1, 0, 1, 0},           // 5: transposed
      {0, 0, 1, h - 1, -1, 0},      // 6: needs a quarter turn clockwise
      {w - 1, 0, -1, h - 1, -1, 0}, // 7: transversed
      {w - 1, 0, -1, 0, 1, 0},      // 8: needs a quarter turn anticlockwise
  };
  const Map& m = maps[orientation];
  const bool swaps = orientation >= 5;
  const std::ptrdiff_t ow = swaps ? h : w;
  const std::ptrdiff_t oh = swaps ? w : h;
  // A second buffer is needed because writing in place would overwrite pixels that are still to be
  // read.
  std::vector<std::uint8_t> out(image.rgba.size());
  const std::uint8_t* src = image.rgba.data();
  std::uint8_t* dst = out.data();
  // Moving one pixel right in the output moves this far in the source. For orientation 6 and w = 3
  // it is -3, one stored row up.
  const std::ptrdiff_t step = m.xx + m.yx * w;
  // In tiles, so that the quarter turns read each source cache line while it is still cached.
  constexpr std::ptrdiff_t kTile = 32;
  for (std::ptrdiff_t ty = 0; ty < oh; ty += kTile) {
    for (std::ptrdiff_t tx = 0; tx < ow; tx += kTile) {
      const std::ptrdiff_t y_end = std::min(ty + kTile, oh);
      const std::ptrdiff_t x_end = std::min(tx + kTile, ow);
      for (std::ptrdiff_t y = ty; y < y_end; ++y) {
        // Source index for the tile's first pixel in this row. For a 3 x 2 image with orientation
        // 6, output (0, 0) gives 1 * 3 + 0 = 3, the start of the bottom stored row.
        std::ptrdiff_t at = (m.oy + m.yy * y) * w + m.ox + m.xy * y + step * tx;
        std::uint8_t* d = dst + (y * ow + tx) * 4;
        for (std::ptrdiff_t x = tx; x < x_end; ++x, at += step, d += 4) std::memcpy(d, src + at * 4, 4);
      }
    }
  }
  image.rgba = std::move(out);
  image.width = static_cast<int>(ow);
  image.height = static_cast<int>(oh);
}

// Runs the opposite way to the maps above, from stored pixel to upright index, and the two must
// agree. For 3 x 2 and orientation 6, base is 1, pixel_step 2 and row_step -1, so stored (0, 1)
// lands at 1 - 1 = 0.
UprightLayout upright_layout(int width, int height, int orientation) {
  if (orientation < 1 || orientation > 8) orientation = 1;
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t h = height;
  const bool swaps = orientation >= 5;
  const std::ptrdiff_t ow = swaps ? h : w;
  UprightLayout layout{static_cast<int>(ow), static_cast<int>(swaps ? w : h), 0, 1, ow};
  switch (orientation) {
    case 2: layout = {layout.width, layout.height, w - 1, -1, ow}; break;
    case 3: layout = {layout.width, layout.height, (h - 1) * ow + w - 1, -1, -ow}; break;
    case 4: layout = {layout.width, layout.height, (h - 1) * ow, 1, -ow}; break;
    case 5: layout = {layout.width, layout.height, 0, ow, 1}; break;
    case 6: layout = {layout.width, layout.height, h - 1, ow, -1}; break;
    case 7: layout = {layout.width, layout.height, (w - 1) * ow + h - 1, -ow, -1}; break;
    case 8: layout = {layout.width, layout.height, (w - 1) * ow, -ow, 1}; break;
    default: break;
  }
  return layout;
}

}  // namespace kestrava::image
