// PNG through libpng, converted to 8-bit sRGB RGBA with straight alpha (palettes, grey, 16 bits,
// transparency chunks and a file gamma included). PNG cannot scale while decoding, so rows go one
// by one through the area filter and the full-size image is never held; only interlaced files,
// whose rows arrive in passes, are decoded whole first (within the decoded-size limit).
//
// libpng reports errors by longjmp. Everything that must survive one lives in a heap-allocated job
// made before setjmp, and no object with a destructor is created between setjmp and the libpng
// calls that may jump.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/area_downscale.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_size.h"

namespace kestrava::image {
namespace {

struct PngJob {
  std::span<const std::uint8_t> bytes;
  std::size_t read_at = 0;
  char error[200] = {};
  bool header_read = false;
  int passes = 1;
  std::vector<std::uint8_t> row;
  std::vector<std::uint8_t> whole;  // interlaced images only
  std::vector<png_bytep> row_pointers;
  std::optional<AreaDownscaler> downscaler;
  DecodedImage image;  // when no scaling is needed
  std::string refusal;  // a limit the header broke
};

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (count > job->bytes.size() - job->read_at) png_error(png, "the data ends early");
  std::memcpy(out, job->bytes.data() + job->read_at, count);
  job->read_at += count;
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  std::strncpy(job->error, message ? message : "unknown error", sizeof job->error - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // a usable image despite a warning is kept

class ReadStruct {
 public:
  explicit ReadStruct(PngJob* job) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, on_error, on_warning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~ReadStruct() { png_destroy_read_struct(png_ ? &png_ : nullptr, info_ ? &info_ : nullptr, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Reads the header, sets the conversions and sizes the job. False: job.refusal says why not. Runs
// under the error jump: objects with destructors here live only between libpng calls.
bool prepare(png_structp png, png_infop info, PngJob& job, int max_size) {
  png_set_read_fn(png, &job, read_bytes);
  png_read_info(png, info);
  job.header_read = true;
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const ImageSize source{static_cast<int>(std::min<png_uint_32>(width, 0x7fffffff)),
                         static_cast<int>(std::min<png_uint_32>(height, 0x7fffffff))};
  if (auto problem = source_size_problem(source)) {
    job.refusal = *problem;
    return false;
  }
  const int colour = png_get_color_type(png, info);
  const bool opaque = (colour & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, transparency chunk to alpha
  png_set_scale_16(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) == 0) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);  // straight alpha, sRGB output
  job.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
    job.refusal = "the PNG colour format could not be converted";
    return false;
  }

  const ImageSize target = fit_within(source, max_size);
  if (job.passes > 1 || target == source) {
    const ImageSize whole = job.passes > 1 ? source : target;
    if (auto problem = decoded_size_problem(whole)) {
      job.refusal = *problem;
      return false;
    }
  }
  job.row.resize(std::size_t{width} * 4);
  if (job.passes > 1) {
    job.whole.resize(job.row.size() * height);
    job.row_pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) job.row_pointers[y] = job.whole.data() + job.row.size() * y;
  }
  if (target == source) {
    job.image = DecodedImage{source.width, source.height, {}};
    if (job.passes == 1) job.image.rgba.resize(job.row.size() * height);
  } else {
    job.downscaler.emplace(source.width, source.height, target.width, target.height, opaque);
  }
  return true;
}

// The pixel rows, into the image or through the filter. Runs under the error jump: no object
// with a destructor lives in this frame.
void read_rows(png_structp png, png_infop info, PngJob& job) {
  const png_uint_32 height = png_get_image_height(png, info);
  if (job.passes > 1) {
    png_read_image(png, job.row_pointers.data());
    if (job.downscaler) {
      for (png_uint_32 y = 0; y < height; ++y) job.downscaler->push_row(job.row_pointers[y]);
    } else {
      job.image.rgba = std::move(job.whole);
    }
    return;
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    if (job.downscaler) {
      png_read_row(png, job.row.data(), nullptr);
      job.downscaler->push_row(job.row.data());
    } else {
      png_read_row(png, job.image.rgba.data() + job.row.size() * y, nullptr);
    }
  }
}

}  // namespace

LoadResult decode_png(std::span<const std::uint8_t> bytes, int max_size) {
  auto job = std::make_unique<PngJob>();
  job->bytes = bytes;
  const ReadStruct read(job.get());
  if (!read.png() || !read.info()) return failure("cannot start the PNG decoder");
  if (setjmp(png_jmpbuf(read.png()))) {
    const std::string message = job->error;
    if (!job->header_read) return failure("not a readable PNG image (" + message + ")");
    return failure("the PNG data is damaged or truncated (" + message + ")");
  }
  if (!prepare(read.png(), read.info(), *job, max_size)) return failure(job->refusal);
  read_rows(read.png(), read.info(), *job);
  return success(job->downscaler ? job->downscaler->take() : std::move(job->image));
}

std::optional<ImageSize> png_stored_size(std::span<const std::uint8_t> bytes) {
  // The signature, then the first chunk, which must be IHDR: width and height, big-endian.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  auto word = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           std::uint32_t{bytes[at + 3]};
  };
  const std::uint32_t width = word(16), height = word(20);
  if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return std::nullopt;
  return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace kestrava::image
