#pragma once
// The card theme loop: a fixed set of photo slots for a fixed time.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class CardImageLoop : public Component {
 public:
  static Ref<CardImageLoop> instance;

  Ref<AudioSource> ThemeAudioGeneral;
  std::vector<Ref<Image>> CardImgs;
  std::vector<Ref<Text>> YourName_BDay_video;
  std::vector<Ref<Text>> Date_Bday_video;
  std::vector<Ref<Text>> Month_Bday_video;
  std::int32_t ClipLength = 0;

  CardImageLoop();
  void on_create() override;
  void on_start() override;

  void StartCardloop();
  void stopCaptur();

 private:
  std::vector<std::string> FullMonth;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_card_image_loop_class();

}  // namespace kestrava
