#pragma once
// A template: a scene-object tree loaded from a theme package, detached from every scene, so its
// components run no lifecycle. Copies of it (scenes::copy_object(*root, parent)) do. Releasing its
// package together with its loaded objects destroys the tree (root->is_destroyed() turns true).
#include <memory>
#include <string_view>

#include "platform/asset.h"
#include "platform/scene.h"

namespace kestrava {

class SceneTemplate : public Asset {
 public:
  std::string_view asset_kind() const override { return "template"; }
  std::shared_ptr<SceneObject> root;
};

}  // namespace kestrava
