/*
 * Builds a sprite from its manifest record and a texture, which is either decoded from the
 * sprite's own bytes or loaded as another asset of the package. The rectangle is checked against
 * the texture and turned to lower-left coordinates, then the borders are checked against the
 * rectangle. If no texture decoder is there, or the referenced asset is not a texture, the result
 * is a plain bytes asset and not a failure.
 */
#include "engine/archive/builtin_decoders.h"
#include "engine/archive/package_manifest.h"
#include "platform/texture.h"

namespace kestrava::archive {

// A sprite needs a decoded texture; without a texture decoder it stays bytes, like any kind.
Result<AssetRef<Asset>> decode_sprite(const AssetDecodeInput& in) {
  using R = Result<AssetRef<Asset>>;
  const SpriteInfo& info = in.record.sprite;
  AssetRef<Texture> texture;
  if (info.texture.empty()) {
    AssetDecoder texture_decoder = find_asset_decoder("texture");
    if (!texture_decoder) return R(std::make_shared<BytesAsset>("sprite", std::vector<std::uint8_t>(in.bytes.begin(), in.bytes.end())));
    // The copy differs in kind alone, so the texture decoder still sees the sprite's other
    // metadata and options.
    ManifestAsset as_texture = in.record;
    as_texture.kind = "texture";
    auto decoded = texture_decoder(AssetDecodeInput{as_texture, in.bytes, in.load});
    if (!decoded) return R::failure(decoded.error());
    texture = std::dynamic_pointer_cast<Texture>(*decoded);
    if (!texture) return R::failure("the texture decoder did not make a texture");
    // load_record names only the asset it gets back, which is the sprite, so its texture is named
    // here.
    texture->name = in.record.name;
    texture->path = in.record.path;
  } else {
    auto any = in.load(info.texture);
    if (!any) return R::failure("texture: " + any.error());
    texture = std::dynamic_pointer_cast<Texture>(*any);
    if (!texture) return R(std::make_shared<BytesAsset>("sprite", std::vector<std::uint8_t>{}));
  }

  auto sprite = std::make_shared<Sprite>();
  float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
  // Manifests measure from the image's top left, as image editors do; sprites from the lower left.
  Rect area{0, 0, w, h};
  if (info.rect) {
    const auto& r = *info.rect;
    if (r[0] + r[2] > w || r[1] + r[3] > h)
      return R::failure("rect: the rectangle goes outside the " + std::to_string(texture->width) + " x " +
                        std::to_string(texture->height) + " texture");
    // In a texture 100 high, a rectangle at y 10 with height 30 ends up at y 60.
    area = {r[0], h - r[1] - r[3], r[2], r[3]};
  }
  const auto& b = info.border;
  if (b[0] + b[2] > area.width || b[1] + b[3] > area.height)
    return R::failure("border: the borders are wider or taller than the " + std::to_string(int(area.width)) + " x " +
                      std::to_string(int(area.height)) + " sprite");
  sprite->texture = std::move(texture);
  sprite->rect = area;
  sprite->border = {b[0], b[1], b[2], b[3]};
  sprite->pivot = {info.pivot[0], info.pivot[1]};
  sprite->pixelsPerUnit = info.pixels_per_unit;
  return R(std::move(sprite));
}

}  // namespace kestrava::archive
