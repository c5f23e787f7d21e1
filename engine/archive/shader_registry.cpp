/*
 * Keeps one process-wide table of shaders by name, each with a mask of the platforms it is
 * installed for, next to the current platform. A single mutex guards both, and lookups test the
 * mask against the platform asked for or the current one.
 */
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/shaders.h"

namespace kestrava {
namespace {

struct Installed {
  AssetRef<Shader> shader;
  ShaderPlatforms platforms = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Installed, std::less<>> shaders;
  ShaderPlatform platform = ShaderPlatform::desktop;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// A null shader is ignored, and installing a name again replaces its shader and its mask.
void install_shader(AssetRef<Shader> shader, ShaderPlatforms platforms) {
  if (!shader) return;
  if (shader->path.empty()) {
    shader->path = "builtin:shaders/";
    shader->path.append(shader->name);
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Copied out first, because the arguments below may be evaluated in either order and one of them
  // moves the shader away.
  std::string name = shader->name;
  r.shaders.insert_or_assign(std::move(name), Installed{std::move(shader), platforms});
}

void uninstall_shader(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto it = r.shaders.find(name); it != r.shaders.end()) r.shaders.erase(it);
}

AssetRef<Shader> find_shader(std::string_view name, ShaderPlatform platform) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.shaders.find(name);
  if (it == r.shaders.end() || !(it->second.platforms & shader_on(platform))) return nullptr;
  return it->second.shader;
}

// shader_platform() gives the lock back before the other overload takes it; the mutex is not
// recursive.
AssetRef<Shader> find_shader(std::string_view name) { return find_shader(name, shader_platform()); }

std::vector<std::string> installed_shader_names(ShaderPlatform platform) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& [name, installed] : r.shaders)
    if (installed.platforms & shader_on(platform)) names.push_back(name);
  return names;
}

ShaderPlatform shader_platform() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.platform;
}

void set_shader_platform(ShaderPlatform platform) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.platform = platform;
}

}  // namespace kestrava
