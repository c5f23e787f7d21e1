#pragma once
// Where a clip's curves write: each curve's target found once per animator and object tree (the
// object by path, the component by class, the field by exact name), then written every step
// straight into the member, without name look-ups.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.h"
#include "platform/component_registry.h"
#include "platform/material.h"
#include "platform/scene.h"

namespace kestrava::animation {

// Properties of the object itself (a curve without a component).
enum class ObjectChannel : std::uint8_t {
  Active,
  PositionX, PositionY, PositionZ,
  EulerX, EulerY, EulerZ,
  ScaleX, ScaleY, ScaleZ,
  RectPositionX, RectPositionY,
  SizeOffsetX, SizeOffsetY,
  AnchorMinX, AnchorMinY,
  AnchorMaxX, AnchorMaxY,
  PivotX, PivotY,
};
inline constexpr int object_channel_count = 20;

// Parses an object property name ("active", "position.x", "sizeOffset.y", ...); false when unknown.
bool parse_object_channel(std::string_view property, ObjectChannel& out);
// Every object property name, for messages and the format page.
const std::vector<std::string>& object_property_names();
// Rectangle-transform properties need a UI object.
bool is_rect_channel(ObjectChannel c);

// Why a component class cannot animate the property ("" when it can). Checks the registered
// fields: a float, int or bool field by exact name, one channel of a vec2/vec3/vec4/colour field
// ("color.a"), a float or colour/vector channel of a material field ("material._Strength",
// "material._TintColor.a"), or "enabled".
std::string check_component_property(const ClassInfo& cls, std::string_view property);

// One curve's resolved target.
struct CurveTarget {
  enum class Kind : std::uint8_t {
    None,        // not found (logged once)
    Float,       // a float in memory: a field or one channel of it
    Material,    // a material parameter (or channel) of a component's material field
    Int,         // an int field, rounded
    Bool,        // a bool field, held (no blending between keys)
    Enabled,     // a component's enabled flag, held
    Active,      // an object's active flag, held
    Transform,   // a channel of the object's transform, written through `TransformTarget`
    JsonNumber,  // a property reached through its getter and setter
    JsonChannel, // one channel of such a property
  };
  Kind kind = Kind::None;
  std::uint8_t channel = 0;   // Transform: ObjectChannel; JsonChannel: array index
  std::uint16_t transform = 0;  // index into ClipBinding::transforms
  void* memory = nullptr;
  Ref<Component> component;   // liveness of component targets
  Ref<SceneObject> object;    // liveness of object targets
  const FieldInfo* field = nullptr;
  void* slot = nullptr;            // Material: the component's material field
  const Material* material = nullptr;  // Material: the material bound to
};

// The transform channels of one object, gathered over a step and written once, so that the
// channels a clip does not animate keep what others (synchronizers) gave them.
struct TransformTarget {
  Ref<SceneObject> object;
  std::uint32_t mask = 0;  // channels animated this step
  float values[object_channel_count] = {};
  Vec3 euler_hint{};   // the Euler angles written last, kept so that angles past 360 survive
  Quat rotation_written{};
  bool has_hint = false;
};

// The targets of one clip's curves for one animator.
struct ClipBinding {
  AssetRef<AnimationClip> clip;
  std::vector<CurveTarget> targets;     // one per curve
  std::vector<std::size_t> key_hints;   // one per curve
  std::vector<TransformTarget> transforms;
};

// Resolves every curve of `clip` below `root`. Problems (missing objects, components, fields)
// are passed to `report` once each; such curves do nothing.
ClipBinding bind_clip(const AssetRef<AnimationClip>& clip, SceneObject& root,
                      const std::function<void(const std::string&)>& report);

// Samples every curve at `time` (seconds into the clip) and writes the targets.
void apply_clip(ClipBinding& binding, float time);

}  // namespace kestrava::animation
