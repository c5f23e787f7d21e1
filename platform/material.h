#pragma once
// A material: a shader plus named parameters (floats, colours, vectors, textures). It keeps the name of
// the shader it was made for even when no such shader is installed, so a later lookup or substitution
// can repair it. The renderer reads the parameters; components set them ("_Strength", "_EffectAmount").
#include <map>
#include <string>
#include <string_view>

#include "common/vector_math.h"
#include "platform/asset.h"
#include "platform/shaders.h"

namespace kestrava {

class Material : public Asset {
 public:
  std::string_view asset_kind() const override { return "material"; }

  // The shader's name as authored; kept when `shader` is null (not installed on this platform).
  const std::string& shader_name() const { return shader_name_; }
  const AssetRef<Shader>& shader() const { return shader_; }
  // Sets both the shader and its remembered name; a null shader keeps the name.
  void set_shader(AssetRef<Shader> shader);
  void set_shader_name(std::string name);

  // Unknown names read as the given fallback.
  float get_float(std::string_view name, float fallback = 0) const;
  Color get_color(std::string_view name, Color fallback = {}) const;
  Vec4 get_vector(std::string_view name, Vec4 fallback = {}) const;
  AssetRef<Asset> get_texture(std::string_view name) const;
  bool has_float(std::string_view name) const { return floats.find(name) != floats.end(); }

  void set_float(std::string_view name, float value) { floats.insert_or_assign(std::string(name), value); }
  void set_color(std::string_view name, Color value) { colors.insert_or_assign(std::string(name), value); }
  void set_vector(std::string_view name, Vec4 value) { vectors.insert_or_assign(std::string(name), value); }
  void set_texture(std::string_view name, AssetRef<Asset> texture) {
    textures.insert_or_assign(std::string(name), std::move(texture));
  }

  std::map<std::string, float, std::less<>> floats;
  std::map<std::string, Color, std::less<>> colors;
  std::map<std::string, Vec4, std::less<>> vectors;
  std::map<std::string, AssetRef<Asset>, std::less<>> textures;  // null: parameter present, no texture

 private:
  std::string shader_name_;
  AssetRef<Shader> shader_;
};

}  // namespace kestrava
