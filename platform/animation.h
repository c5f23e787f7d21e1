#pragma once
// Animators: animation clips (curves and events), animator controllers (states, boolean parameters,
// transitions) and the animator component that plays them on a scene object and its children.
//
// Clips and controllers are plain data, loaded once (theme packages, docs/animation-format.md);
// an animator keeps its own playback state, so copies of one template animate independently.
// Animators advance in the frame's animation pass by frame time: a time scale of 0 freezes them,
// curves and events included.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/asset.h"
#include "platform/scene.h"

namespace kestrava {

struct AnimatorPlayback;  // an animator's playback state (engine side)

// How a curve moves from a key to the next one.
enum class KeyInterpolation {
  Constant,  // holds the key's value up to the next key
  Linear,    // straight line to the next key
  Smooth,    // cubic Hermite: the key's out-tangent and the next key's in-tangent (value per second)
};

struct AnimationKey {
  float time = 0;   // seconds from the clip's start
  float value = 0;
  float in_tangent = 0;   // slope arriving at this key (Smooth)
  float out_tangent = 0;  // slope leaving this key (Smooth)
  KeyInterpolation interpolation = KeyInterpolation::Linear;  // of the segment that starts here
};

// One animated property: of the object at `path` (relative to the animator's object, "" = that
// object), of its first component of class `component` ("" = the object itself and its transform).
struct AnimationCurve {
  std::string path;
  std::string component;
  std::string property;  // "active", "position.x", "color.a", "fillAmount", "material._Strength", ...
  std::vector<AnimationKey> keys;  // in time order

  // The value at `time`: the first key's value before it, the last key's value after it.
  // `hint` (optional) remembers the last segment, so that playback finds the next one at once.
  float evaluate(float time, std::size_t* hint = nullptr) const;
};

// An operation run at a moment of a clip on every component of the animator's object that has it.
// The argument goes to operations that take a string (numbers as their decimal text).
struct AnimationEvent {
  float time = 0;
  std::string operation;
  std::variant<std::monostate, std::string, std::int32_t, float> argument;

  bool has_argument() const { return argument.index() != 0; }
  std::string argument_text() const;
};

class AnimationClip : public Asset {
 public:
  std::string_view asset_kind() const override { return "animation_clip"; }

  float length = 0;   // seconds
  bool loop = false;  // plays again from the start at its end (a clip of length 0 never loops)
  std::vector<AnimationCurve> curves;
  std::vector<AnimationEvent> events;  // in time order (equal times: as listed)
};

struct AnimatorParameter {
  std::string name;
  bool default_value = false;
};

struct AnimatorState {
  std::string name;
  AssetRef<AnimationClip> clip;  // null: an empty state (length 0)
  float speed = 1;               // >= 0
};

struct TransitionCondition {
  int parameter = 0;  // index into the controller's parameters
  bool value = true;  // the transition needs the parameter to hold this value
};

struct AnimatorTransition {
  static constexpr int any_state = -1;
  int from = any_state;  // state index, or any_state (never to the state already playing)
  int to = 0;            // state index
  std::vector<TransitionCondition> conditions;  // all must hold
  bool has_exit_time = false;
  float exit_time = 1;  // normalised time of `from` (1 = the end of its clip's first pass)
};

class AnimatorController : public Asset {
 public:
  std::string_view asset_kind() const override { return "animator_controller"; }

  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;  // in priority order
  int default_state = 0;

  // Every distinct clip of the states, in state order.
  std::vector<AssetRef<AnimationClip>> clips() const;
  int find_state(std::string_view name) const;      // -1 when none
  int find_parameter(std::string_view name) const;  // -1 when none
};

// The animator component (class "Animator"; fields "controller" and "speed").
//
// Enabling it (in an active object of a scene) starts the controller's default state from its
// beginning unless a state was asked for since it was last disabled; disabling it stops it where
// it is. A disabled animator does not advance.
class Animator : public Component {
 public:
  Animator();
  ~Animator() override;

  AssetRef<AnimatorController> controller;
  float speed = 1;  // multiplies every state's speed; 0 holds the animation

  // Plays a state from its beginning. State identifier 0 is the default state; 1..N are the
  // controller's states in list order. An unknown identifier is logged and ignored.
  void play(int state_id);
  // False (and logged) when the controller has no state of that name.
  bool play(std::string_view state_name);

  // Boolean parameters by name. An unknown name is logged once per animator and name, and reads false.
  void set_bool(std::string_view parameter, bool value);
  bool get_bool(std::string_view parameter) const;

  // The lengths in seconds of every clip of the controller (controller clips() order); empty
  // without a controller.
  std::vector<float> clip_lengths() const;

  // The state playing ("" when none) and its time in seconds and normalised (time / clip length,
  // counting loops: 2.5 is half way through the third pass; a clip of length 0 reads 1).
  std::string current_state() const;
  int current_state_index() const;  // into the controller's states; -1 when none
  float state_time() const;
  float normalized_time() const;

  // Resolves the curves' targets again at the next step (after objects were added or renamed).
  void rebind();

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend struct AnimatorAccess;
  std::unique_ptr<AnimatorPlayback> playback_;
};

}  // namespace kestrava
