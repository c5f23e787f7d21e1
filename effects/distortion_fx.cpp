/*
 * Draws camera frames through a material made on first use, or copies them unchanged while no
 * shader is set. CurShader is read only when the material is made, so a changed shader takes hold
 * after on_disable() has dropped the old one.
 */
#include "effects/distortion_fx.h"

#include "platform/component_registry.h"

namespace kestrava {

Material* DistortionFX::material() {
  if (!curMaterial) {
    curMaterial = std::make_shared<Material>();
    curMaterial->name = "DistortionFX";
    curMaterial->path = "runtime:material";
    curMaterial->set_shader(CurShader);
  }
  return curMaterial.get();
}

void DistortionFX::on_start() {
  // The null test must come before the support query, which is handed the raw pointer.
  if (!rendering::supports_image_effects() || !CurShader || !rendering::is_shader_supported(CurShader.get())) {
    isSupported = false;
    set_enabled(false);
  }
}

void DistortionFX::render_image_effect(RenderTexture& source, RenderTexture& destination) {
  if (!CurShader) {
    rendering::blit(source, destination);
    return;
  }
  Material& m = *material();
  // Set on each draw, so a changed Amount shows in the next frame.
  m.set_float("_Strength", Amount);
  rendering::blit(source, destination, m);
}

void DistortionFX::on_disable() {
  // Destroyed at once: the next frame makes a fresh material from CurShader.
  curMaterial.reset();
}

void register_distortion_fx_class() {
  define_class<DistortionFX>("DistortionFX", [](auto& c) {
    c.base("ImageEffectBase");
    c.field("CurShader", &DistortionFX::CurShader);
    c.field("Amount", &DistortionFX::Amount);
  });
}

}  // namespace kestrava
