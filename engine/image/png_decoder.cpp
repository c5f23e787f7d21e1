// PNG through libpng's simplified reader, which converts every colour type and bit depth (and a
// file gamma) to 8-bit sRGB RGBA with straight alpha. PNG cannot scale while decoding, so the whole
// image is decoded (within the decoded-size limit) and then area-filtered.
#include <png.h>

#include <string>

#include "engine/image/area_downscale.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_size.h"

namespace kestrava::image {
namespace {

class PngImage {
 public:
  PngImage() {
    image_.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  png_image* get() { return &image_; }

 private:
  png_image image_{};
};

bool has_transparency(const DecodedImage& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] != 255) return true;
  }
  return false;
}

}  // namespace

LoadResult decode_png(std::span<const std::uint8_t> bytes, int max_size) {
  PngImage png;
  png_image* img = png.get();
  if (!png_image_begin_read_from_memory(img, bytes.data(), bytes.size())) {
    return failure(std::string("not a readable PNG image (") + img->message + ")");
  }
  const ImageSize source{static_cast<int>(std::min<png_uint_32>(img->width, 0x7fffffff)),
                         static_cast<int>(std::min<png_uint_32>(img->height, 0x7fffffff))};
  if (auto problem = source_size_problem(source)) return failure(*problem);
  if (auto problem = decoded_size_problem(source)) return failure(*problem);

  img->format = PNG_FORMAT_RGBA;
  DecodedImage image;
  image.width = source.width;
  image.height = source.height;
  image.rgba.resize(PNG_IMAGE_SIZE(*img));
  if (!png_image_finish_read(img, nullptr, image.rgba.data(), 0, nullptr)) {
    return failure(std::string("the PNG data is damaged or truncated (") + img->message + ")");
  }

  const ImageSize target = fit_within(source, max_size);
  if (target != source) {
    image = downscale_area(image.rgba.data(), source.width, source.height, target.width, target.height,
                           !has_transparency(image));
  }
  return success(std::move(image));
}

}  // namespace kestrava::image
