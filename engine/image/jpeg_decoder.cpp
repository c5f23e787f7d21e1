// JPEG through TurboJPEG: decoded at the smallest of its scaling factors that still covers the
// target size, then area-filtered the rest of the way and turned upright by its EXIF orientation.
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/image/area_downscale.h"
#include "engine/image/exif_orientation.h"
#include "engine/image/image_decoders.h"
#include "engine/image/image_size.h"

namespace kestrava::image {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// libjpeg's warnings that mean pixels are missing or garbled, by the start of their text. Other
// warnings (extraneous bytes between markers, an odd JFIF version, a bad ICC marker) leave the
// whole picture and are accepted, as photo viewers do.
constexpr const char* kTruncatedWarnings[] = {
    "Premature end of JPEG file",                        // the file ends inside the image
    "Corrupt JPEG data: premature end of data segment",  // the scan ends before its last block
};
constexpr const char* kDamagedWarnings[] = {
    "Corrupt JPEG data: bad Huffman code",
    "Corrupt JPEG data: bad arithmetic code",
    "Corrupt JPEG data: found marker",  // lost restart markers
};

bool starts_with_any(const std::string& text, std::span<const char* const> prefixes) {
  for (const char* prefix : prefixes) {
    if (text.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

ImageSize decode_scale_size(ImageSize source, ImageSize target) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  ImageSize best = source;
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;  // never scale up while decoding
    const ImageSize scaled{TJSCALED(source.width, f), TJSCALED(source.height, f)};
    if (scaled.width >= target.width && scaled.height >= target.height &&
        std::int64_t{scaled.width} * scaled.height < std::int64_t{best.width} * best.height) {
      best = scaled;
    }
  }
  return best;
}

}  // namespace

std::optional<ImageSize> jpeg_stored_size(std::span<const std::uint8_t> bytes) {
  const Handle handle(tjInitDecompress());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (!handle || tjDecompressHeader3(handle.get(), const_cast<unsigned char*>(bytes.data()),
                                     static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                                     &colorspace) != 0 ||
      width <= 0 || height <= 0)
    return std::nullopt;
  return ImageSize{width, height};
}

LoadResult decode_jpeg(std::span<const std::uint8_t> bytes, int max_size) {
  const Handle handle(tjInitDecompress());
  if (!handle) return failure("cannot start the JPEG decoder");
  // The TurboJPEG API takes non-const buffers but does not write to them.
  auto* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());

  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return failure(std::string("not a readable JPEG image (") + tjGetErrorStr2(handle.get()) + ")");
  }
  if (width <= 0 || height <= 0) return failure("not a readable JPEG image (no frame header)");
  const ImageSize source{width, height};
  if (auto problem = source_size_problem(source)) return failure(*problem);
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return failure("CMYK JPEG images are not supported");

  const ImageSize target = fit_within(source, max_size);
  const ImageSize decoded = decode_scale_size(source, target);
  if (auto problem = decoded_size_problem(decoded)) return failure(*problem);

  // At the target size the decoder writes the result itself; otherwise into a scratch buffer that
  // needs no clearing, before the area filter.
  DecodedImage image;
  std::unique_ptr<std::uint8_t[]> scratch;
  std::uint8_t* pixels = nullptr;
  const std::size_t byte_count = static_cast<std::size_t>(decoded.width) * decoded.height * 4;
  if (decoded == target) {
    image.width = decoded.width;
    image.height = decoded.height;
    image.rgba.resize(byte_count);
    pixels = image.rgba.data();
  } else {
    scratch.reset(new std::uint8_t[byte_count]);
    pixels = scratch.get();
  }
  // LIMITSCANS refuses progressive files built to take forever (more than 500 scans).
  if (tjDecompress2(handle.get(), data, size, pixels, decoded.width, 0, decoded.height, TJPF_RGBA,
                    TJFLAG_LIMITSCANS) != 0) {
    const std::string message = tjGetErrorStr2(handle.get());
    if (tjGetErrorCode(handle.get()) != TJERR_WARNING) return failure("the JPEG data is damaged (" + message + ")");
    if (starts_with_any(message, kTruncatedWarnings)) return failure("the JPEG data is truncated");
    if (starts_with_any(message, kDamagedWarnings)) return failure("the JPEG data is damaged (" + message + ")");
  }
  const int orientation = jpeg_exif_orientation(bytes);
  if (scratch) {
    image = downscale_area(pixels, decoded.width, decoded.height, target.width, target.height, true, orientation);
  } else {
    apply_exif_orientation(image, orientation);
  }
  return success(std::move(image));
}

}  // namespace kestrava::image
