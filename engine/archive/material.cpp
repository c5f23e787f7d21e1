/*
 * Keeps a material's shader and shader name in step, and looks up its values by name, with the
 * caller's fallback or null for a missing one.
 */
#include "platform/material.h"

namespace kestrava {

void Material::set_shader(AssetRef<Shader> shader) {
  // A null shader leaves the name alone, so a material whose shader was not found still says which
  // one it wanted.
  if (shader) shader_name_ = shader->name;
  shader_ = std::move(shader);
}

void Material::set_shader_name(std::string name) {
  // A shader of another name is dropped, so that the two do not disagree.
  if (shader_ && shader_->name != name) shader_ = nullptr;
  shader_name_ = std::move(name);
}

float Material::get_float(std::string_view name, float fallback) const {
  auto it = floats.find(name);
  return it == floats.end() ? fallback : it->second;
}

Color Material::get_color(std::string_view name, Color fallback) const {
  auto it = colors.find(name);
  return it == colors.end() ? fallback : it->second;
}

Vec4 Material::get_vector(std::string_view name, Vec4 fallback) const {
  auto it = vectors.find(name);
  return it == vectors.end() ? fallback : it->second;
}

AssetRef<Asset> Material::get_texture(std::string_view name) const {
  auto it = textures.find(name);
  return it == textures.end() ? nullptr : it->second;
}

}  // namespace kestrava
