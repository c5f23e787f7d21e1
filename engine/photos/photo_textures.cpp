#include <filesystem>

#include "engine/image/image_loader.h"
#include "engine/raster/texture.h"
#include "engine/render/render_images.h"
#include "platform/image_loader.h"

namespace kestrava::images {

AssetRef<Texture> load_texture(const std::string& path, const PhotoSettings& settings) {
  image::LoadResult loaded = image::load_image_file(path, settings.max_size);
  if (!loaded) throw ImageError(loaded.error);
  auto t = std::make_shared<Texture>();
  t->name = std::filesystem::path(path).stem().string();
  t->path = path;
  t->width = loaded.image->width;
  t->height = loaded.image->height;
  t->rgba = std::move(loaded.image->rgba);
  if (!settings.keep_readable) {
    // Upload now (premultiplied, with its mip chain) and let the CPU copy go: themes with many
    // photos would otherwise hold every picture twice.
    t->readable = false;
    render::raster_texture(*t);
  }
  return t;
}

}  // namespace kestrava::images
