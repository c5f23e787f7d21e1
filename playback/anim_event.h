#pragma once
// The slideshow's animation-event receiver: counts the photos shown, brings in the photos that did
// not fit into the slots pass after pass, changes the background picture and tells the theme's
// animator when to fade or finish.
#include <cstdint>

#include "platform/scene.h"

namespace kestrava {

class Animator;

class Anim_event : public Component {
 public:
  // Animation events.
  void falseValue();
  void CheckImageCount();
  void BGChange();
  void DefaultImagePreview();
  void isVideoFinish();

  std::int32_t cnt_image_count() const { return cntImageCount; }
  std::int32_t total_image() const { return totalImage; }
  bool is_animation_finish() const { return isAnimationFinish; }

 private:
  // The animator on this component's own object, or none.
  Animator* own_animator() const;
  void set_parameter(const char* name, bool value) const;
  void finish_and_pause() const;

  std::int32_t cntImageCount = 1;
  std::int32_t totalImage = 1;
  bool isAnimationFinish = false;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_anim_event_class();

}  // namespace kestrava
