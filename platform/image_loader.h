#pragma once
// The image file loader: a photo on the device into a texture, upright (EXIF orientation applied),
// at most a maximum size on its longer side, sRGB; the renderer keeps it with mipmaps for drawing it smaller.
#include <string>

#include "platform/texture.h"

namespace kestrava::images {

struct PhotoSettings {
  int max_size = 1080;         // larger photos are scaled down to this on their longer side
  bool keep_readable = false;  // false: the CPU copy is released once the picture is uploaded
};

// Null (with the file and the reason in *error) when the file yields no image: missing, empty,
// truncated, not a picture, or claiming an absurd size. Synchronous.
AssetRef<Texture> load_texture(const std::string& path, const PhotoSettings& settings = {},
                               std::string* error = nullptr);

}  // namespace kestrava::images
