/*
 * Turns photo paths into sprites, one at a time or as a batch, with the same settings and the same
 * failure report. The single load throws on failure, while the batch returns what it got along
 * with the reason.
 */
#include "theme/photo_loading.h"

#include <stdexcept>

#include "host/error_sink.h"
#include "platform/image_loader.h"

namespace kestrava {

// "a?b?" gives "a", "b" and ""; an empty input gives one empty entry, so the result never has zero
// entries.
std::vector<std::string> split_photo_paths(const std::string& joined) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type q = joined.find('?', start);
    out.push_back(joined.substr(start, q == std::string::npos ? std::string::npos : q - start));
    if (q == std::string::npos) return out;
    start = q + 1;
  }
}

namespace {

images::PhotoSettings photo_settings() {
  images::PhotoSettings settings;
  settings.max_size = 1080;
  settings.keep_readable = false;
  // First held this small (about a photo slot of a 720x1280 video); drawn larger, a photo is
  // loaded again at its drawn size.
  settings.display_side = 360;
  return settings;
}

AssetRef<Sprite> photo_sprite(AssetRef<Texture> texture) { return Sprite::create(std::move(texture), Vec2{0.5f, 0.5f}, 100); }

}  // namespace

AssetRef<Sprite> load_photo_sprite(const std::string& path) {
  AssetRef<Texture> texture;
  try {
    texture = images::load_texture(path, photo_settings());
  } catch (const images::ImageError& e) {
    report_failure(failure_report::Kind::photo_not_loaded, "Couldn't load texture from ", path);
    // Callers see a std::runtime_error and need not know the image loader's own error type.
    throw std::runtime_error(e.what());
  }
  return photo_sprite(std::move(texture));
}

PhotoSprites load_photo_sprites(const std::vector<std::string>& paths) {
  PhotoSprites out;
  std::vector<images::TextureLoad> loaded = images::load_textures(paths, photo_settings());
  // Results are matched to paths by index, for the sprite order and for the path reported.
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (!loaded[i].texture) {
      report_failure(failure_report::Kind::photo_not_loaded, "Couldn't load texture from ", paths[i]);
      out.error = std::move(loaded[i].error);
      // Later photos are dropped even if they decoded, and their failures go unreported.
      break;
    }
    out.sprites.push_back(photo_sprite(std::move(loaded[i].texture)));
  }
  return out;
}

}  // namespace kestrava
