#pragma once
// GrayscaleEffectApplier: gives the UI image on its object the grey-tone material and feeds it
// `effect` every frame (the grayscale synchronizer animates `effect` on beats).
#include "platform/material.h"
#include "platform/scene.h"

namespace kestrava {

class GrayscaleEffectApplier : public Component {
 public:
  float effect = 1;
  AssetRef<Material> mat;  // the material last fed

  void on_start() override;
  void on_update() override;
};

// The built-in resource the grey-tone material is loaded from.
inline constexpr const char* kGrayscaleMaterialResource = "Materials/GrayscaleEffect";

void register_grayscale_effect_applier_class();

}  // namespace kestrava
