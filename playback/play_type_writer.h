#pragma once
// Reveals a UI text progressively at a fixed rate, with a random typing sound for each step that
// shows new characters. The reveal goes through the visible-character limiter on the same object.
#include <vector>

#include "common/routine.h"
#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class PlayTypeWriter : public Component {
 public:
  float countNum = 0.1f;  // seconds per revealed character
  std::vector<AssetRef<AudioClip>> audioClip;
  Ref<AudioSource> audioSource;

  void on_enable() override;
  void on_disable() override;

  Routine PlayTypewriter();

 private:
  float fNum = 0;
  Ref<Text> txt;
  Ref<VisibleCharacterLimiter> limiter;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_play_type_writer_class();

}  // namespace kestrava
