#pragma once
// The image file loader: a photo on the device into a texture, upright (EXIF orientation applied),
// at most a maximum size on its longer side, sRGB; the renderer keeps it with mipmaps for drawing it smaller.
#include <stdexcept>
#include <string>

#include "platform/texture.h"

namespace kestrava::images {

struct PhotoSettings {
  int max_size = 1080;         // larger photos are scaled down to this on their longer side
  bool keep_readable = false;  // false: the CPU copy is released once the picture is uploaded
};

// A file that yields no image: missing, empty, truncated, not a picture, or claiming an absurd size.
// what() names the file and the reason.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Never null. Throws ImageError. Synchronous.
AssetRef<Texture> load_texture(const std::string& path, const PhotoSettings& settings = {});

}  // namespace kestrava::images
