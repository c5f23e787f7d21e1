#pragma once
// CardSpam: sets the theme up in the rendering scene when the scene starts (the watermark removal
// mark, the song, a fresh copy of the theme template with the user's photos and texts, the theme
// loop) and then starts the recording.
#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class CardSpam : public Component {
 public:
  static Ref<CardSpam> instance;

  Ref<AudioSource> defalutaudio;
  Ref<SceneObject> InstanceObj;
  Ref<SceneObject> shouldRemoveWatermark;

  void on_create() override;
  void on_start() override;

  void ManageMusic();
  void LoadTheme();
  void Back();
};

// Registers the component class of this file; theme/theme_classes.cpp runs it.
void register_card_spam_class();

}  // namespace kestrava
