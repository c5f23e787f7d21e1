#include "engine/archive/asset_decoders.h"

#include <map>
#include <mutex>

#include "engine/archive/package_manifest.h"
#include "platform/material.h"

namespace kestrava::archive {
namespace {

struct Decoders {
  std::mutex mutex;
  std::map<std::string, AssetDecoder, std::less<>> by_kind;
};

Decoders& decoders() {
  static Decoders* d = new Decoders;  // never destroyed: the load worker may outlive static destruction
  return *d;
}

// Materials belong to this module: the shader is looked up now and its name kept either way.
Result<AssetRef<Asset>> decode_material(const AssetDecodeInput& in) {
  const MaterialInfo& info = in.record.material;
  auto material = std::make_shared<Material>();
  material->set_shader_name(info.shader);
  material->set_shader(find_shader(info.shader));
  for (const auto& [name, v] : info.floats) material->set_float(name, v);
  for (const auto& [name, c] : info.colors) material->set_color(name, {c[0], c[1], c[2], c[3]});
  for (const auto& [name, v] : info.vectors) material->set_vector(name, {v[0], v[1], v[2], v[3]});
  for (const auto& [name, path] : info.textures) {
    if (path.empty()) {
      material->set_texture(name, nullptr);
      continue;
    }
    std::string error;
    AssetRef<Asset> texture = in.load(path, &error);
    if (!texture) return Result<AssetRef<Asset>>::failure("texture \"" + name + "\": " + error);
    material->set_texture(name, std::move(texture));
  }
  return Result<AssetRef<Asset>>(std::move(material));
}

}  // namespace

void register_asset_decoder(std::string kind, AssetDecoder decoder) {
  std::lock_guard lock(decoders().mutex);
  decoders().by_kind[std::move(kind)] = std::move(decoder);
}

void unregister_asset_decoder(std::string_view kind) {
  std::lock_guard lock(decoders().mutex);
  if (auto it = decoders().by_kind.find(kind); it != decoders().by_kind.end()) decoders().by_kind.erase(it);
}

AssetDecoder find_asset_decoder(std::string_view kind) {
  std::lock_guard lock(decoders().mutex);
  auto it = decoders().by_kind.find(kind);
  return it == decoders().by_kind.end() ? AssetDecoder{} : it->second;
}

Result<AssetRef<Asset>> decode_asset(const AssetDecodeInput& in) {
  using R = Result<AssetRef<Asset>>;
  if (AssetDecoder decoder = find_asset_decoder(in.record.kind)) {
    R result = decoder(in);
    if (result && !*result) return R::failure("the " + in.record.kind + " decoder produced nothing");
    return result;
  }
  if (in.record.kind == "material") return decode_material(in);
  return R(std::make_shared<BytesAsset>(in.record.kind, std::vector<std::uint8_t>(in.bytes.begin(), in.bytes.end())));
}

}  // namespace kestrava::archive
