/*
 * Makes the inputs of the image tests in memory: synthetic RGBA pictures, their JPEG, PNG and WebP
 * encodings, and hand-assembled PNG chunks and EXIF segments. A test usually draws a picture,
 * encodes it, perhaps splices a segment into the bytes, and then loads them directly or through a
 * file in a per-process temporary folder. Pixels are packed as four bytes in the order r, g, b, a,
 * rows from the top down without padding, and the encoders rely on that layout. When a codec
 * reports failure, the encoder throws, so a test does not go on with an empty file.
 */
#include "tests/image/image_fixtures.h"

#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kestrava::image::testing {

DecodedImage make_image(int width, int height, const std::function<Rgba(int x, int y)>& pixel) {
  DecodedImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba p = pixel(x, y);
      std::uint8_t* d = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      d[0] = p.r;
      d[1] = p.g;
      d[2] = p.b;
      d[3] = p.a;
    }
  }
  return image;
}

DecodedImage quadrants(int width, int height) {
  // Row by row rather than through make_image: photo-sized fixtures stay quick in debug builds.
  DecodedImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    // With an odd size the bottom and right halves get the extra line: a height of 5 gives two
    // rows on top and three below.
    const bool bottom = y >= height / 2;
    const Rgba left = bottom ? kBlue : kRed;
    const Rgba right = bottom ? kWhite : kGreen;
    std::uint8_t* row = image.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    // Copying four raw bytes relies on Rgba being laid out as r, g, b, a with nothing in between.
    for (int x = 0; x < width; ++x) std::memcpy(row + x * 4, x >= width / 2 ? &right : &left, 4);
  }
  return image;
}

// x and y must lie inside the image, since the offset is used as computed.
Rgba pixel_at(const DecodedImage& image, int x, int y) {
  const std::uint8_t* d = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {d[0], d[1], d[2], d[3]};
}

// Takes the largest difference in a single channel, not the sum: (255, 0, 0, 255) against (250, 3,
// 0, 255) gives 5.
int difference(Rgba a, Rgba b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

Bytes encode_jpeg(const DecodedImage& image, int quality, bool chroma_subsampled) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null, TurboJPEG allocates the buffer itself, so it must be released with tjFree. The
  // pitch of 0 means tightly packed rows. 4:4:4 keeps full colour resolution, while 4:2:0 halves
  // it in both directions.
  const int rc = tjCompress2(handle, image.rgba.data(), image.width, 0, image.height, TJPF_RGBA, &out, &size,
                             chroma_subsampled ? TJSAMP_420 : TJSAMP_444, quality, 0);
  // Copies before the buffer is freed; on failure the range is empty, and the throw waits until
  // both resources are released.
  Bytes bytes(out, out + (rc == 0 ? size : 0));
  tjFree(out);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("test JPEG encoding failed");
  return bytes;
}

// Takes the subsampling and flags directly, for variants such as progressive files, at a fixed
// quality of 95.
Bytes encode_jpeg_as(const DecodedImage& image, int subsampling, int flags) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(handle, image.rgba.data(), image.width, 0, image.height, TJPF_RGBA, &out, &size,
                             subsampling, 95, flags);
  Bytes bytes(out, out + (rc == 0 ? size : 0));
  tjFree(out);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("test JPEG encoding failed");
  return bytes;
}

Bytes encode_png(const DecodedImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the size needed; the second one writes, and the
  // vector is then trimmed to the size it reports.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr)) {
    throw std::runtime_error("test PNG sizing failed");
  }
  Bytes bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
    throw std::runtime_error("test PNG encoding failed");
  }
  bytes.resize(size);
  return bytes;
}

// Uses libpng's row-level interface because the simplified one in encode_png offers no
// interlacing. Adam7 goes over the picture in several passes, so pointers to all rows are prepared
// first.
Bytes encode_png_interlaced(const DecodedImage& image) {
  struct Sink {
    static void write(png_structp png, png_bytep data, std::size_t size) {
      auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
      out->insert(out->end(), data, data + size);
    }
    static void flush(png_structp) {}
  };
  Bytes out;
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.rgba.data()) + static_cast<std::size_t>(y) * image.width * 4;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The vectors are constructed before this point, so
  // a jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("test PNG encoding failed");
  }
  png_set_write_fn(png, &out, Sink::write, Sink::flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length field counts the data alone, while the CRC covers type and data, which is why start
// is taken after the length is written. type must have at least four characters.
void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

// Assembles a 1-bit grey PNG without compressing it or building an RGBA picture. At 8000 x 6000
// each row is 1000 bytes plus a filter byte, 6,006,000 bytes in all, against 192 MB as RGBA. The
// black half ends on a byte boundary, so a width of 20 (three bytes) gives 8 black pixels.
Bytes png_black_white_halves(std::uint32_t width, std::uint32_t height) {
  const std::size_t row_bytes = (width + 7) / 8;
  Bytes raw;
  raw.reserve((row_bytes + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (std::size_t i = 0; i < row_bytes; ++i) raw.push_back(i < row_bytes / 2 ? 0x00 : 0xFF);
  }
  Bytes zlib = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    // A stored block has a 16-bit length, so the data is split; 6,006,000 bytes need 92 blocks.
    // The length and its complement are written low byte first.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    zlib.push_back(at + n == raw.size() ? 1 : 0);  // stored block, last one marked
    zlib.push_back(static_cast<std::uint8_t>(n));
    zlib.push_back(static_cast<std::uint8_t>(n >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~n));
    zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  // Adler-32 of the uncompressed bytes, filter bytes included, which ends the zlib stream. Unlike
  // the block lengths, it is stored high byte first.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(zlib, (b << 16) | a);

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, adaptive filters, not interlaced
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib);
  put_chunk(png, "IEND", {});
  return png;
}

Bytes encode_webp_lossless(const DecodedImage& image) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) throw std::runtime_error("WebP set-up failed");
  config.lossless = 1;
  config.exact = 1;  // keep the colour of transparent pixels, so the filter test sees it
  picture.use_argb = 1;
  picture.width = image.width;
  picture.height = image.height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  // The size and use_argb must be set before the import, which fills the picture in the chosen
  // format. A failed import skips the encoding.
  const bool ok = WebPPictureImportRGBA(&picture, image.rgba.data(), image.width * 4) && WebPEncode(&config, &picture);
  Bytes bytes(writer.mem, writer.mem + (ok ? writer.size : 0));
  WebPPictureFree(&picture);
  WebPMemoryWriterClear(&writer);
  if (!ok) throw std::runtime_error("test WebP encoding failed");
  return bytes;
}

Bytes encode_webp_lossy(const DecodedImage& image, float quality) {
  std::uint8_t* out = nullptr;
  // WebPEncodeRGBA returns 0 on failure, which leaves the copied range empty until the check below
  // throws.
  const std::size_t size = WebPEncodeRGBA(image.rgba.data(), image.width, image.height, image.width * 4, quality, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  if (size == 0) throw std::runtime_error("test WebP encoding failed");
  return bytes;
}

Bytes with_app1(const Bytes& jpeg, const Bytes& payload) {
  // After SOI and, where present, the JFIF APP0 segment, as cameras write it.
  std::size_t at = 2;
  // A segment length includes its own two bytes but not the marker, so an APP0 length of 16 puts
  // the insertion point at 20.
  if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + ((jpeg[4] << 8) | jpeg[5]);
  // Must fit in 16 bits, so the payload can hold at most 65533 bytes. The 44-byte EXIF payload
  // below gives 46.
  const std::size_t length = payload.size() + 2;
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), payload.begin(), payload.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
  return out;
}

// Writes a small TIFF structure in either byte order. The orientation is not checked, so tests can
// store values such as 0, 9 or 65535.
Bytes with_exif_orientation(const Bytes& jpeg, int orientation, bool big_endian) {
  Bytes p = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](unsigned v) {
    if (big_endian) {
      p.push_back(static_cast<std::uint8_t>(v >> 8));
      p.push_back(static_cast<std::uint8_t>(v));
    } else {
      p.push_back(static_cast<std::uint8_t>(v));
      p.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](unsigned v) {
    if (big_endian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  p.push_back(big_endian ? 'M' : 'I');
  p.push_back(big_endian ? 'M' : 'I');
  u16(42);
  // The offset counts from the byte-order mark, not from the "Exif" prefix.
  u32(8);  // IFD0 right after the header
  u16(2);  // entries: a resolution unit first, so the orientation is not the only entry
  u16(0x0128);
  u16(3);
  u32(1);
  u16(2);
  u16(0);
  u16(0x0112);
  u16(3);
  u32(1);
  // A 16-bit value sits at the start of the four-byte value field in both byte orders, so the two
  // zero bytes follow it.
  u16(static_cast<unsigned>(orientation));
  u16(0);
  u32(0);  // no next IFD
  return with_app1(jpeg, p);
}

// The folder is created on the first call and shared by later ones; the process id in its name
// keeps test programs running side by side apart.
std::filesystem::path temp_folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("kestrava-image-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    // Deletes the folder at normal exit. A forked child that leaves through _exit runs no static
    // destructors, so it does not delete its parent's files. The error_code overload keeps a
    // failed removal from throwing.
    static const struct Remover {
      std::filesystem::path path;
      ~Remover() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } remover{path};
    return path;
  }();
  return folder;
}

// Reusing a name replaces the earlier file. The stream closes on return, so the bytes are flushed
// before the caller opens the path.
std::filesystem::path write_temp_file(const std::string& name, const Bytes& bytes) {
  const auto path = temp_folder() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied only for set bits, without a branch. Empty input gives a CRC of 0.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace kestrava::image::testing
