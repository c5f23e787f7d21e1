#pragma once
// Mirrors one image's picture into the image on its own object, every frame after the updates.
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class VideoImageFlip : public Component {
 public:
  Ref<Image> imgDuplicate;

  void on_late_update() override;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_video_image_flip_class();

}  // namespace kestrava
