#pragma once
// Scene and template data (JSON) to scene-object trees and back.
//
// An object: {"name", "tag", "active", "transform": {"position", "rotation" (Euler degrees, or
// {"quaternion": [x, y, z, w]}), "scale"}, "rect": {"anchorMin", "anchorMax", "pivot",
// "position", "sizeOffset"} (UI objects), "components": [{"class", "enabled", "fields"}],
// "children": [...]}. References name objects by path from the root ("Card/Slot1"), components by
// {"path", "class"}, assets by their package path.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset.h"
#include "platform/json.h"
#include "platform/scene.h"

namespace kestrava::scene_data {

// Bad data: every problem found, each naming the file, the object's path and the field.
struct DataError : std::runtime_error {
  explicit DataError(std::vector<std::string> problems);
  std::vector<std::string> problems;
};

using AssetResolver = std::function<std::shared_ptr<Asset>(std::string_view path)>;

// One tree (a template), detached from every scene: its components run no lifecycle.
std::shared_ptr<SceneObject> read_tree(const Json& object, std::string_view file, const AssetResolver& assets = {});
// Several roots that may reference each other (a scene's "objects").
std::vector<std::shared_ptr<SceneObject>> read_roots(const Json& objects, std::string_view file,
                                                     const AssetResolver& assets = {});
// The problems read_roots would report, without building anything that survives.
std::vector<std::string> check_roots(const Json& objects, std::string_view file, const AssetResolver& assets = {});

Json write_tree(const SceneObject& root);

}  // namespace kestrava::scene_data
