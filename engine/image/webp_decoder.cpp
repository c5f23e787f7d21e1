// WebP through libwebp, which scales while decoding with its own area-averaging rescaler straight
// to the target size.
#include <webp/decode.h>

#include <string>

#include "engine/image/image_decoders.h"
#include "engine/image/image_size.h"

namespace kestrava::image {
namespace {

// Turns WebP bytes into an RGBA image at its final size in one libwebp call, or reads just the
// stored size without decoding. decode_webp parses the header into the config first, refuses
// animation and excessive sizes before it allocates, and only then points libwebp at the image's
// own buffer. Failures of the header and pixel stages go through one mapping from status to reason
// and come back as results.
std::string status_reason(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the WebP data is truncated";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "the WebP image uses a feature that is not supported";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory while decoding the WebP image";
    case VP8_STATUS_INVALID_PARAM: return "the WebP image cannot be decoded at this size";
    default: return "the WebP data is damaged";
  }
}

// Releases what libwebp attached to the output buffer on each way out after the decode. It only
// borrows the pointer, so the config must outlive it.
class WebpOutput {
 public:
  explicit WebpOutput(WebPDecBuffer* buffer) : buffer_(buffer) {}
  ~WebpOutput() { WebPFreeDecBuffer(buffer_); }
  WebpOutput(const WebpOutput&) = delete;
  WebpOutput& operator=(const WebpOutput&) = delete;

 private:
  WebPDecBuffer* buffer_;
};

}  // namespace

LoadResult decode_webp(std::span<const std::uint8_t> bytes, int max_size) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return failure("cannot start the WebP decoder");
  const VP8StatusCode features = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (features != VP8_STATUS_OK) return failure("not a readable WebP image (" + status_reason(features) + ")");
  if (config.input.has_animation) return failure("animated WebP images are not supported");
  const ImageSize source{config.input.width, config.input.height};
  if (auto problem = source_size_problem(source)) return failure(*problem);
  const ImageSize target = fit_within(source, max_size);
  if (auto problem = decoded_size_problem(target)) return failure(*problem);

  DecodedImage image;
  image.width = target.width;
  image.height = target.height;
  image.rgba.resize(static_cast<std::size_t>(target.width) * target.height * 4);
  // Scaling is requested only when the sizes differ: with max_size 1080, a 4000x3000 image is
  // decoded to 1080x810, an 800x600 one as stored.
  if (target != source) {
    config.options.use_scaling = 1;
    config.options.scaled_width = target.width;
    config.options.scaled_height = target.height;
  }
  config.output.colorspace = MODE_RGBA;
  // With external memory libwebp writes straight into image.rgba and the vector stays the owner,
  // so it must not be resized before the decode returns.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.rgba.data();
  config.output.u.RGBA.stride = target.width * 4;
  config.output.u.RGBA.size = image.rgba.size();
  const WebpOutput release(&config.output);
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  if (status != VP8_STATUS_OK) return failure(status_reason(status));
  return success(std::move(image));
}

std::optional<ImageSize> webp_stored_size(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0) return std::nullopt;
  return ImageSize{width, height};
}

}  // namespace kestrava::image
