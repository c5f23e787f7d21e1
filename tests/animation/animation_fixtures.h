#pragma once
// Components and helpers for the animator tests: a component with fields of every animatable kind,
// one that records the animation events it receives, and clips and controllers from JSON text.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_data.h"
#include "engine/scene/world.h"
#include "platform/animation.h"
#include "platform/component_registry.h"
#include "platform/material.h"
#include "platform/scene.h"
#include "tests/support/test_engine.h"

namespace kestrava::testing {

// Every event received by a Listener, as "<label>.<operation>[:argument]", in order.
std::vector<std::string>& received();

class Listener : public Component {
 public:
  std::string label = "l";
  void Ping() { received().push_back(label + ".Ping"); }
  void Say(std::string s) { received().push_back(label + ".Say:" + s); }
  void Fail() { throw std::runtime_error("listener failed on purpose"); }
  // Records the animator's state and normalised time when the event runs.
  void Where();
  // Steers its own object's animator, as theme event handlers do.
  void Finish();
  void Restart();
  void StopAnimator();
  void DestroyNow();  // destroys its own object at once
};

class Animated : public Component {
 public:
  float amount = 0;
  std::int32_t count = 0;
  bool flag = false;
  Vec2 v2;
  Vec3 v3;
  Vec4 v4;
  Color colour;
  std::string text;
  AssetRef<Material> material;
  // Reached through a getter and setter only.
  float level() const { return level_; }
  void set_level(float v) { level_ = v; }
  Color tint() const { return tint_; }
  void set_tint(Color c) { tint_ = c; }

 private:
  float level_ = 0;
  Color tint_;
};

AssetRef<AnimationClip> clip_from(const std::string& json, const std::string& name = "clip");

// A controller whose "clip" paths name clips in `clips`.
AssetRef<AnimatorController> controller_from(const std::string& json,
                                             const std::map<std::string, AssetRef<AnimationClip>>& clips);

// A controller of one state playing `clip`.
AssetRef<AnimatorController> single_state(const AssetRef<AnimationClip>& clip);

// The test components' classes ("Listener", "Animated"), handed to the engine at start.
void register_animation_test_classes();

inline engine::EngineOptions animation_test_options() {
  engine::EngineOptions options = test_engine_options();
  options.class_registrations = {register_animation_test_classes};
  return options;
}

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { received().clear(); }
  TestEngine engine_{animation_test_options()};
  static void frame(double step = 1.0 / 30.0) { engine::run_frame(step); }

  // An object in the scene with an animator playing `ctl` (enabled at once).
  Animator& animate(SceneObject& o, const AssetRef<AnimatorController>& ctl) {
    auto* a = o.add_component<Animator>();
    a->controller = ctl;
    a->set_enabled(false);
    a->set_enabled(true);
    return *a;
  }
};

}  // namespace kestrava::testing
