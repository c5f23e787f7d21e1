/*
 * Splits the host's joined photo paths and loads each path as a sprite, the two steps behind a
 * preview's photo list.
 */
#include "theme/photo_loading.h"

#include <stdexcept>

#include "host/error_sink.h"
#include "platform/image_loader.h"

namespace kestrava {

std::vector<std::string> split_photo_paths(const std::string& joined) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type q = joined.find('?', start);
    // "a?b?" gives "a", "b" and an empty entry; an empty input gives one empty entry, so the
    // result always has at least one.
    out.push_back(joined.substr(start, q == std::string::npos ? std::string::npos : q - start));
    if (q == std::string::npos) return out;
    start = q + 1;
  }
}

AssetRef<Sprite> load_photo_sprite(const std::string& path) {
  images::PhotoSettings settings;
  settings.max_size = 1080;
  settings.keep_readable = false;
  AssetRef<Texture> texture;
  try {
    texture = images::load_texture(path, settings);
  } catch (const images::ImageError& e) {
    report_error("Couldn't load texture from " + path);
    throw std::runtime_error(e.what());
  }
  return Sprite::create(std::move(texture), Vec2{0.5f, 0.5f}, 100);
}

}  // namespace kestrava
