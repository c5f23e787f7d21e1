// The particle renderer's own material instance and the settings its draws resolve.
#include <string>

#include "platform/particles.h"
#include "platform/shaders.h"

namespace kestrava {

// Drops the private instance, so the next material() call builds a new one from this material and
// edits made through the old one no longer apply here.
void ParticleRenderer::set_shared_material(AssetRef<Material> material) {
  shared_material_ = std::move(material);
  material_.reset();
}

// Builds the instance on the first call and keeps it. Copying means a colour or shader set on the
// result does not replace the shared material's own.
const AssetRef<Material>& ParticleRenderer::material() {
  if (!material_) {
    if (shared_material_) {
      material_ = std::make_shared<Material>(*shared_material_);
    } else {
      material_ = std::make_shared<Material>();
      material_->name = "Default-Particle";
      material_->set_shader_name(kDefaultParticleShader);
      if (auto shader = find_shader(kDefaultParticleShader)) material_->set_shader(std::move(shader));
    }
    material_->name += " (Instance)";
  }
  return material_;
}

// An explicit setting wins. Otherwise the choice rests on a case-sensitive "Additive" in the
// shader name, and no material means alpha blending.
ParticleBlend ParticleRenderer::resolved_blend() const {
  if (blend != ParticleBlend::from_material) return blend;
  const Material* m = material_in_use();
  if (m && m->shader_name().find("Additive") != std::string::npos) return ParticleBlend::additive;
  return ParticleBlend::alpha_blended;
}

Color ParticleRenderer::tint() const {
  const Material* m = material_in_use();
  if (!m) return {};
  return m->get_color("_TintColor", {1, 1, 1, 1});
}

}  // namespace kestrava
