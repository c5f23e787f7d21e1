#pragma once
// The text theme loop: texts only, for a fixed time.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class TextThemeLoop : public Component {
 public:
  static Ref<TextThemeLoop> instance;

  Ref<AudioSource> textThemeAudio;
  std::vector<Ref<Text>> nameList;
  std::vector<Ref<Text>> dateList;
  std::vector<Ref<Text>> monthList;
  std::int32_t ClipLength = 0;

  TextThemeLoop();
  void on_create() override;
  void on_start() override;

  void StartTextThemeLoop();
  void stopCaptur();

 private:
  std::vector<std::string> FullMonth;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_text_theme_loop_class();

}  // namespace kestrava
