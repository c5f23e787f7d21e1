#pragma once
// Switches a card animator on from an animation event (or a control).
#include "platform/animation.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class AnimationEnabled : public Component {
 public:
  static Ref<AnimationEnabled> instance;

  Ref<Animator> CardAnimatorAnim;

  void on_start() override;
  void CardAnim();
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_animation_enabled_class();

}  // namespace kestrava
