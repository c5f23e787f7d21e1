// Theme packages' pictures and fonts: the decoders of the "texture" and "font" kinds.
#include "engine/archive/asset_decoders.h"
#include "engine/archive/package_manifest.h"
#include "engine/image/image_loader.h"
#include "engine/ui/ui_registration.h"
#include "platform/texture.h"

namespace kestrava {
namespace {

// Theme pictures are authored for a 720 x 1280 screen; anything larger only costs memory.
constexpr int kMaxThemeTextureSize = 2048;

archive::Result<AssetRef<Asset>> decode_texture(const archive::AssetDecodeInput& in) {
  using R = archive::Result<AssetRef<Asset>>;
  image::LoadResult loaded = image::load_image_bytes(in.bytes, in.record.path, kMaxThemeTextureSize);
  if (!loaded) return R::failure(loaded.error);
  auto t = std::make_shared<Texture>();
  t->width = loaded.image->width;
  t->height = loaded.image->height;
  t->rgba = std::move(loaded.image->rgba);
  return R(std::move(t));
}

archive::Result<AssetRef<Asset>> decode_font(const archive::AssetDecodeInput& in) {
  using R = archive::Result<AssetRef<Asset>>;
  if (in.bytes.empty()) return R::failure("the font file is empty");
  auto f = std::make_shared<Font>();
  f->bytes.assign(in.bytes.begin(), in.bytes.end());
  return R(std::move(f));
}

}  // namespace

void register_ui_decoders() {
  archive::register_asset_decoder("texture", decode_texture);
  archive::register_asset_decoder("font", decode_font);
}

}  // namespace kestrava
