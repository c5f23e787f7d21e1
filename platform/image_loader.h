#pragma once
// The image file loader: a photo on the device into a texture, upright (EXIF orientation applied),
// at most a maximum size on its longer side, sRGB; the renderer keeps it with mipmaps for drawing it smaller.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/texture.h"

namespace kestrava::images {

struct PhotoSettings {
  int max_size = 1080;         // larger photos are scaled down to this on their longer side
  bool keep_readable = false;  // false: the CPU copy is released once the picture is uploaded
  // With the CPU copy released: the pixels are first held only as far as the photo's shorter side
  // covers this many (0: at the full size), while the texture keeps the size max_size gives, so
  // sprites over it keep theirs. The renderer loads them again at the size it draws them at.
  int display_side = 0;
};

// A file that yields no image: missing, empty, truncated, not a picture, or claiming an absurd size.
// what() names the file and the reason.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Never null. Throws ImageError. Synchronous.
AssetRef<Texture> load_texture(const std::string& path, const PhotoSettings& settings = {});

// One entry of a list load: the texture, or (texture null) what load_texture would have thrown.
struct TextureLoad {
  AssetRef<Texture> texture;
  std::string error;
};
// The photos of a list decoded side by side on up to one thread per core this process may use;
// one entry per path, in order. Returns when all are done.
std::vector<TextureLoad> load_textures(const std::vector<std::string>& paths, const PhotoSettings& settings = {});

}  // namespace kestrava::images
