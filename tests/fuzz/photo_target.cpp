// Photo files through the photo loader's decoders (JPEG with its EXIF orientation, PNG, WebP), at
// the photo size and at a small size that takes the scaling paths.
#include <span>

#include "engine/image/image_loader.h"

int kestrava_fuzz_photo(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  std::span<const std::uint8_t> bytes(data, size);
  image::load_image_bytes(bytes, "fuzz photo", image::kDefaultMaxImageSize);
  image::load_image_bytes(bytes, "fuzz photo", 37);
  return 0;
}
