#pragma once
// Component classes the hearts fixture's template uses: one per kind of field a theme template sets
// (numbers, an object reference, asset references), and a lifecycle mark to see copies come alive.
#include <string>
#include <vector>

#include "platform/component_registry.h"
#include "platform/material.h"
#include "platform/scene.h"

namespace kestrava::archive::testing {

class HeartsLoop : public Component {
 public:
  float speed = 1;
  Ref<SceneObject> background;
  AssetRef<Material> glow;
  AssetRef<Asset> song;
  AssetRef<Asset> heart;
  bool created = false;
  void on_create() override { created = true; }
};

class HeartMark : public Component {
 public:
  std::string label;
};

// Registers the two classes the hearts theme's template uses.
void register_theme_components();

}  // namespace kestrava::archive::testing
