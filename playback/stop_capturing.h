#pragma once
// The end of a slideshow video from an animation event: clears the background's tint, stops the
// songs and, in the rendering scene, the recording.
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class StopCapturing : public Component {
 public:
  static Ref<StopCapturing> instance;

  void on_create() override;
  void stopCaptur();
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_stop_capturing_class();

}  // namespace kestrava
