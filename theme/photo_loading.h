#pragma once
// The user's photos as the theme shows them: at no more than 1080 pixels, with mipmaps, sRGB,
// without a CPU copy, their pixels held at about the size they are drawn, and made into sprites over the whole picture, pivot at the centre, 100 pixels
// per unit.
#include <string>
#include <vector>

#include "platform/texture.h"

namespace kestrava {

// A photo path list split at every "?"; empty entries are kept (a trailing "?" yields one).
std::vector<std::string> split_photo_paths(const std::string& joined);

// Never null. When the file yields no image, reports "Couldn't load texture from " and the path,
// then throws std::runtime_error with the loader's reason.
AssetRef<Sprite> load_photo_sprite(const std::string& path);

// The same for a list, the photos decoded side by side: the sprites of the paths in order up to
// the first that yields no image, reported as load_photo_sprite reports it; its reason in `error`.
struct PhotoSprites {
  std::vector<AssetRef<Sprite>> sprites;
  std::string error;  // empty: every path gave a sprite
};
PhotoSprites load_photo_sprites(const std::vector<std::string>& paths);

}  // namespace kestrava
