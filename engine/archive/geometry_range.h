#pragma once
// Positions, sizes and scales in a theme package beyond what any theme means: packing warns, and
// drawing clips them or draws nothing (it never overflows). Templates' objects and the curves of
// animation clips that move, size or scale objects are checked.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/scene.h"

namespace kestrava::archive {

// Positions and sizes (units of the canvas, or of the scene) beyond +-kSanePosition, and scales
// beyond +-kSaneScale; together they keep every product far inside what a float pixel holds exactly.
inline constexpr float kSanePosition = 100000;
inline constexpr float kSaneScale = 10000;

struct GeometryIssue {
  std::string object_path;  // "Card/Panel" in a template; a curve's path in a clip ("" is the animator's object)
  std::string field;        // "RectTransform.sizeOffset", "curves[2].keys[1]"
  std::string message;
};

std::vector<GeometryIssue> template_geometry_issues(const SceneObject& root);
std::vector<GeometryIssue> clip_geometry_issues(const AnimationClip& clip);

}  // namespace kestrava::archive
