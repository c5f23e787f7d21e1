#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/image/image_loader.h"
#include "engine/raster/texture.h"
#include "engine/raster/thread_pool.h"
#include "engine/render/render_images.h"
#include "platform/image_loader.h"

namespace kestrava::images {

namespace {
// Photos of a list held from the start: about what a theme shows in its first seconds.
constexpr std::size_t kHeldAtOnce = 12;
}  // namespace

AssetRef<Texture> load_texture(const std::string& path, const PhotoSettings& settings) {
  const bool at_display_size = settings.display_side > 0 && !settings.keep_readable;
  image::DisplayLoad loaded =
      image::load_image_file_for_display(path, settings.max_size, at_display_size ? settings.display_side : 0);
  if (!loaded.loaded) throw ImageError(loaded.loaded.error);
  image::DecodedImage& pixels = *loaded.loaded.image;
  auto t = std::make_shared<Texture>();
  t->name = std::filesystem::path(path).stem().string();
  t->path = path;
  if (settings.keep_readable) {
    t->width = pixels.width;
    t->height = pixels.height;
    t->rgba = std::move(pixels.rgba);
    return t;
  }
  // Upload now (premultiplied, with its mip chain) and let the CPU copy go: themes with many
  // photos would otherwise hold every picture twice. The texture keeps the photo's full size;
  // the pixels behind it may be fewer, which sampling by fractions does not see.
  Texture held;
  held.width = pixels.width;
  held.height = pixels.height;
  held.rgba = std::move(pixels.rgba);
  held.readable = false;
  t->renderer_data = std::const_pointer_cast<raster::Texture>(render::raster_texture(held));
  t->width = loaded.full.width;
  t->height = loaded.full.height;
  t->readable = false;
  if (at_display_size && (held.width < t->width || held.height < t->height)) {
    const image::ImageSize full = loaded.full;
    const int max_size = settings.max_size, first_side = settings.display_side;
    t->reload = [path, full, max_size, first_side](int shorter_side, Texture& out) {
      image::DisplayLoad again =
          image::load_image_file_for_display(path, max_size, shorter_side > 0 ? shorter_side : first_side);
      // A file replaced by another picture since is not taken for this one.
      if (!again.loaded || !(again.full == full)) return false;
      out.width = again.loaded.image->width;
      out.height = again.loaded.image->height;
      out.rgba = std::move(again.loaded.image->rgba);
      return true;
    };
  }
  return t;
}

std::vector<TextureLoad> load_textures(const std::vector<std::string>& paths, const PhotoSettings& settings) {
  std::vector<TextureLoad> out(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < paths.size();) {
      try {
        out[i].texture = load_texture(paths[i], settings);
      } catch (const std::exception& e) {
        out[i].error = e.what();
      }
    }
  };
  const auto helpers = std::min<std::size_t>(paths.size(), static_cast<std::size_t>(raster::usable_core_count())) ;
  std::vector<std::thread> threads;
  try {
    for (std::size_t h = 1; h < helpers; ++h) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads: the ones started and this one share the list.
  }
  work();
  for (std::thread& t : threads) t.join();
  // Photos far down the list are not on screen soon: checked, then let go until first drawn.
  for (std::size_t i = kHeldAtOnce; i < out.size(); ++i)
    if (out[i].texture && out[i].texture->reload) out[i].texture->renderer_data.reset();
  return out;
}

}  // namespace kestrava::images
