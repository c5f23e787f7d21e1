#pragma once
// The engine's side of the animator component: its playback state and the step that the
// animation pass runs. engine/animation only.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/property_binding.h"
#include "platform/animation.h"

namespace kestrava {

struct AnimatorPlayback {
  AssetRef<AnimatorController> built_for;  // the controller the state below belongs to
  bool built = false;
  std::vector<char> parameters;  // by the controller's parameter index
  int state = -1;
  double time = 0;      // seconds into the state, counting loops
  bool fresh = false;   // started and not stepped yet: events at its start are still due
  bool chosen = false;  // a state was started since the animator was last disabled
  std::uint64_t generation = 0;  // counts state starts, so event handlers that start one are noticed
  std::vector<animation::ClipBinding> bindings;  // one per clip played so far
  bool rebind_requested = false;
  bool applying = false;  // curves being written: the bindings must stay put
  bool listed = false;  // in the animation pass's list
  std::set<std::string> logged;  // messages written once per animator
};

struct AnimatorAccess {
  static AnimatorPlayback& playback(const Animator& a) { return *a.playback_; }
  // Advances by `dt` seconds of frame time (nothing at all when dt <= 0), fires the events passed
  // and applies the curves.
  static void step(Animator& a, float dt);
};

namespace animation {
// The animation pass's list of enabled animators (animation_pass.cpp).
void list_add(Animator& a);
void list_remove(Animator& a);
}  // namespace animation

}  // namespace kestrava
