#pragma once
// Shader lookup by name. Shaders are named kernels the renderer installs at start-up, each for a set of
// platforms; a name not installed on the running platform is not found. Materials keep their shader's
// name either way, so it can be looked up again (or substituted) later.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset.h"

namespace kestrava {

enum class ShaderPlatform : std::uint8_t { android = 1, desktop = 2 };

// A set of platforms: shader_on(ShaderPlatform::android) | shader_on(ShaderPlatform::desktop).
using ShaderPlatforms = std::uint8_t;
constexpr ShaderPlatforms shader_on(ShaderPlatform p) { return static_cast<ShaderPlatforms>(p); }
inline constexpr ShaderPlatforms every_shader_platform =
    shader_on(ShaderPlatform::android) | shader_on(ShaderPlatform::desktop);

// The renderer derives its kernels from this; `name` (from Asset) is the lookup name.
class Shader : public Asset {
 public:
  std::string_view asset_kind() const override { return "shader"; }
  int pass_count = 1;
};

// Installs (or replaces) the shader under shader->name for the given platforms. Call at start-up.
void install_shader(AssetRef<Shader> shader, ShaderPlatforms platforms = every_shader_platform);
void uninstall_shader(std::string_view name);

// Null when no shader of that name is installed on the platform (the running one by default).
AssetRef<Shader> find_shader(std::string_view name);
AssetRef<Shader> find_shader(std::string_view name, ShaderPlatform platform);
// Names installed on a platform, sorted.
std::vector<std::string> installed_shader_names(ShaderPlatform platform);

// The platform that find_shader(name) answers for; desktop unless a run simulates Android.
ShaderPlatform shader_platform();
void set_shader_platform(ShaderPlatform platform);

}  // namespace kestrava
