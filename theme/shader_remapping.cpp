/*
 * Looks up each material's shader by name among the installed ones, tries a fixed substitute when
 * there is none, and changes the material in place.
 */
#include "theme/shader_remapping.h"

#include <string_view>

#include "common/log.h"
#include "platform/material.h"
#include "platform/shaders.h"

namespace kestrava {
namespace {

struct Substitute {
  std::string_view authored, instead;
};
constexpr Substitute kSubstitutes[] = {
    {"Particles/Alpha Blended", "Mobile/Particles/Alpha Blended"},
    {"Particles/Additive (Soft)", "Mobile/Particles/Additive"},
};

}  // namespace

void remap_package_shaders(const ThemePackageRef& package) {
  if (!package) throw std::runtime_error("no theme package to repair the shaders of");
  for (const AssetRef<Material>& material : package->materials()) {
    std::string name = material->shader_name();
    AssetRef<Shader> shader = find_shader(name);
    // The table is consulted only when the authored name is not found: "Particles/Additive (Soft)"
    // stays if installed, otherwise "Mobile/Particles/Additive" is looked up, which may be missing
    // too.
    if (!shader) {
      const Substitute* sub = nullptr;
      for (const auto& s : kSubstitutes)
        if (s.authored == name) sub = &s;
      if (sub)
        shader = find_shader(sub->instead);
      else
        engine_log::write(" Shader Found Null and no applied.! " + name);
    }
    if (shader) {
      material->set_shader(shader);
      engine_log::write("Done with shader apply process.!");
    } else {
      // The material keeps the shader it had, and the loop goes on to the next one.
      engine_log::write("unable to refresh shader: " + name + " in material " + material->name);
    }
  }
}

}  // namespace kestrava
