/*
 * Builds a material from its manifest record: the shader, then numbers, colors, vectors and
 * textures. Textures come through the input's load function, and the first that fails makes the
 * whole material fail; a shader that is not found does not.
 */
#include "engine/archive/builtin_decoders.h"
#include "engine/archive/package_manifest.h"
#include "platform/material.h"

namespace kestrava::archive {

// The shader is looked up now, on the running platform, and its name kept either way.
Result<AssetRef<Asset>> decode_material(const AssetDecodeInput& in) {
  const MaterialInfo& info = in.record.material;
  auto material = std::make_shared<Material>();
  material->set_shader_name(info.shader);
  // Comes after the name: given null, set_shader leaves the name as it was just set.
  material->set_shader(find_shader(info.shader));
  for (const auto& [name, v] : info.floats) material->set_float(name, v);
  for (const auto& [name, c] : info.colors) material->set_color(name, Color{c[0], c[1], c[2], c[3]});
  for (const auto& [name, v] : info.vectors) material->set_vector(name, Vec4{v[0], v[1], v[2], v[3]});
  for (const auto& [name, path] : info.textures) {
    // An empty path means no texture, so nothing is loaded but the name is still set.
    if (path.empty()) {
      material->set_texture(name, nullptr);
      continue;
    }
    auto texture = in.load(path);
    if (!texture) return Result<AssetRef<Asset>>::failure("texture \"" + name + "\": " + texture.error());
    material->set_texture(name, std::move(*texture));
  }
  return Result<AssetRef<Asset>>(std::move(material));
}

}  // namespace kestrava::archive
