#pragma once
// The slideshow theme loop: times the theme from its clips and the photo count, writes the text
// record into the theme's texts and puts the user's photos into the slots.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class VideoImageLoop : public Component {
 public:
  static Ref<VideoImageLoop> instance;

  Ref<Animator> MainpreviewAnim;
  Ref<AudioSource> SlideshowAudioGeneral;
  std::vector<Ref<Image>> VideoImg;
  std::vector<Ref<Text>> YourName_Slideshow_video;
  std::vector<Ref<Text>> Date_Bday_video;
  std::vector<Ref<Text>> Month_Bday_video;
  std::vector<float> imgLength;
  std::vector<AssetRef<AnimationClip>> anim;
  std::int32_t remImage = 0;
  Ref<Image> fadeImg;
  Ref<Image> bgImage;
  bool isSpecialTheme = false;

  VideoImageLoop();
  void on_create() override;
  void on_start() override;

  void UpdateAnimClipTimes();
  void loadImage1();
  void Startvideoloop();
  void stopCaptur();

  float total_time() const { return TotalTime; }

 private:
  float TotalTime = 0;
  std::int32_t initilizeIndex = 0;
  std::vector<std::string> FullMonth;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_video_image_loop_class();

}  // namespace kestrava
