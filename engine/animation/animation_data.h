#pragma once
// Animation clips and animator controllers from their JSON data (docs/animation-format.md).
// Used by the theme-package decoders ("animation_clip", "animator_controller") and by anything
// that holds the data without a package (tests, tools).
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/result.h"
#include "platform/animation.h"
#include "platform/json.h"

namespace kestrava::animation {

// Bad data: every problem found, each "file: object/path: Record.field: what"
// ("intro.json: curves[1].keys[2]: AnimationKey.time: ...").
struct AnimationDataError : std::runtime_error {
  explicit AnimationDataError(std::vector<std::string> problems);
  std::vector<std::string> problems;
};

// Throws AnimationDataError. `file` only names the data in messages.
AssetRef<AnimationClip> parse_animation_clip(const Json& data, std::string_view file = {});
// The clip as data that parse_animation_clip reads back to the same clip.
Json write_animation_clip(const AnimationClip& clip);

// A clip by its path in the package, or why there is none.
using ClipResolver = std::function<archive::Result<AssetRef<AnimationClip>>(std::string_view path)>;

// Throws AnimationDataError.
AssetRef<AnimatorController> parse_animator_controller(const Json& data, const ClipResolver& clips,
                                                       std::string_view file = {});
// The controller as data; states name their clips by the clips' paths.
Json write_animator_controller(const AnimatorController& controller);

}  // namespace kestrava::animation
