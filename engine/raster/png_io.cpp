/*
 * Converts surfaces to and from PNG through libpng, in memory, with thin file functions on top.
 * Writing goes from straight_rgba to encode_png to a temporary file that is renamed into place;
 * reading goes from the file's bytes to decode_png, which premultiplies into a new surface. libpng
 * reports errors by a long jump, so each codec function sets its jump point before the calls that
 * can fail, frees the libpng structs there and only then throws.
 */
#include "engine/raster/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engine/files/regular_file.h"

namespace kestrava::raster {

std::vector<std::uint8_t> straight_rgba(const Surface& s) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(s.width()) * s.height() * 4);
  std::size_t i = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x, i += 4) {
      Pixel p;
      if (s.format() == PixelFormat::rgba8)
        p = s.row(y)[x];
      else
        p = from_premul_f(s.get(x, y));
      const std::uint32_t a = alpha(p);
      // Undoes the premultiplication, rounding to nearest: 64 at alpha 128 gives (16320 + 64) /
      // 128 = 128. Alpha 0 would divide by zero and yields black; the cap at 255 matters where a
      // colour exceeds its alpha, as additive blending can leave it.
      auto un = [a](std::uint32_t c) -> std::uint8_t {
        if (a == 0) return 0;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      out[i] = un(red(p));
      out[i + 1] = un(green(p));
      out[i + 2] = un(blue(p));
      out[i + 3] = static_cast<std::uint8_t>(a);
    }
  return out;
}

namespace {

void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void flush_nothing(png_structp) {}

// libpng requires that an error handler not return. The message is stored in the caller's string
// first, since the jump itself carries only the value 1.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message ? message : "unknown error";
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};
void read_from_vector(png_structp png, png_bytep data, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // Checking before advancing keeps at within the size, so the unsigned subtraction cannot wrap.
  if (r->bytes->size() - r->at < length) png_error(png, "file ends early");
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Surface& s) {
  if (s.empty()) throw std::runtime_error("cannot encode an empty surface as PNG");
  const std::vector<std::uint8_t> rgba = straight_rgba(s);
  std::vector<std::uint8_t> out;
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (!png) throw std::runtime_error("PNG encoder could not start");
  png_infop info = png_create_info_struct(png);
  // Created before setjmp, because a long jump back runs no destructors for objects made after it.
  std::vector<png_bytep> rows(s.height());
  // setjmp returns 0 at first and 1 when on_png_error jumps here, so this branch serves both a
  // failed info struct and any later libpng error. Throwing from here keeps the exception out of
  // libpng's own C frames.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed: " + error);
  }
  png_set_write_fn(png, &out, write_to_vector, flush_nothing);
  png_set_IHDR(png, info, s.width(), s.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  // The rows point into rgba, which must therefore stay unchanged and alive until png_write_png
  // returns.
  for (int y = 0; y < s.height(); ++y)
    rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * s.width() * 4);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void write_png(const Surface& s, const std::filesystem::path& path) {
  // The name as the system would take it would end at the NUL: another file than the one asked for.
  if (path.native().find('\0') != std::string::npos)
    throw std::invalid_argument("cannot write PNG: the path holds a NUL character");
  // Encoding comes before any file is created, so a failure here leaves the disk untouched.
  const std::vector<std::uint8_t> bytes = encode_png(s);
  std::filesystem::path tmp = path;
  // Same directory as the target, so the rename does not have to cross file systems.
  tmp += ".part";
  {
    // Cleared so that a stale code from an earlier call is not reported as the reason.
    errno = 0;
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f)
      throw std::runtime_error("cannot write PNG " + path.string() + ": cannot create the file" +
                               (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string()));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a full disk may show only now; the stream is tested
    // after this.
    f.close();
    if (!f) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      throw std::runtime_error("cannot write PNG " + path.string() + ": write failed (disk full?)");
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    const std::string reason = ec.message();  // before the clean-up reuses the code
    std::filesystem::remove(tmp, ec);
    throw std::runtime_error("cannot write PNG " + path.string() + ": " + reason);
  }
}

Surface decode_png(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  // The size test must come first: the signature check reads eight bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
    throw std::runtime_error(what + " is not a PNG file");
  std::string error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
  if (!png) throw std::runtime_error("PNG decoder could not start");
  png_infop info = png_create_info_struct(png);
  Reader reader{&bytes, 0};
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
  png_uint_32 w = 0, h = 0;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error(what + " is a damaged PNG: " + error);
  }
  png_set_read_fn(png, &reader, read_from_vector);
  // A wider or taller picture makes png_read_info fail into the branch above, which bounds the
  // buffer below at 16384 x 16384 x 4 bytes, or 1 GiB.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  // These transforms bring palette, grey, 16-bit and alpha-less pictures to 8-bit RGBA, with alpha
  // 255 where the file has none. The w * h * 4 buffer relies on that, and they must be set before
  // png_read_update_info.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rgba.resize(static_cast<std::size_t>(w) * h * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + static_cast<std::size_t>(y) * w * 4;
  png_read_image(png, rows.data());
  // Reading on to the end chunk also rejects a file cut off after its pixel data.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  // Made after the libpng structs are freed, so an exception from here on leaks none of them.
  Surface s(static_cast<int>(w), static_cast<int>(h));
  std::size_t i = 0;
  for (png_uint_32 y = 0; y < h; ++y) {
    Pixel* row = s.row(static_cast<int>(y));
    for (png_uint_32 x = 0; x < w; ++x, i += 4) {
      const std::uint32_t a = rgba[i + 3];
      // Colour stored under alpha 0 becomes 0 and is not recovered by writing the surface again.
      row[x] = pack(mul255(rgba[i], a), mul255(rgba[i + 1], a), mul255(rgba[i + 2], a), a);
    }
  }
  return s;
}

Surface read_png(const std::filesystem::path& path) {
  constexpr std::uint64_t max_png_file_bytes = 512ull << 20;
  auto read = files::read_regular_file(path, max_png_file_bytes);
  if (!read) throw std::runtime_error("cannot read PNG " + path.string() + ": " + read.problem.reason);
  // The path goes along as the name used in decoding errors.
  return decode_png(*read.value, path.string());
}

}  // namespace kestrava::raster
