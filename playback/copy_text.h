#pragma once
// Copies another text into the text on its own object, once, when it starts.
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class CopyText : public Component {
 public:
  Ref<Text> originaltext;

  void on_start() override;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_copy_text_class();

}  // namespace kestrava
