#pragma once
// DistortionFX: a full-screen effect on a camera that draws each rendered frame through a
// distortion material whose "_Strength" is `Amount`.
#include "platform/material.h"
#include "platform/rendering.h"
#include "platform/shaders.h"

namespace kestrava {

class DistortionFX : public ImageEffectBase {
 public:
  AssetRef<Shader> CurShader;
  float Amount = 1;

  void on_start() override;
  void on_disable() override;
  void render_image_effect(RenderTexture& source, RenderTexture& destination) override;

  // The material, made from CurShader on first use (owned by the component, never saved).
  Material* material();

 private:
  AssetRef<Material> curMaterial;
};

// Registers the component class of this file; effects/effects_classes.cpp runs it.
void register_distortion_fx_class();

}  // namespace kestrava
