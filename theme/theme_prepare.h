#pragma once
// The preview controller: builds the preview instance from the theme template, keeps its song under
// control, replays it, answers the back key and leads out of the preview (theme store or export).
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "theme/text_data.h"

namespace kestrava {

class ThemePrepare : public Component {
 public:
  static Ref<ThemePrepare> instance;
  static TextData data;

  Ref<SceneObject> DefaultPreview;
  Ref<SceneObject> DownloadPreview;
  std::string audioPath;
  bool isExternalAudio = false;
  bool isImageSelect = false;
  Ref<SceneObject> ImageSelectLoadingPanal;
  Ref<SceneObject> WatermarkPanel;
  Ref<InputField> WaterMarkName;
  Ref<Text> EnterMSG;
  bool isFirstTimeLoad = false;
  Ref<SceneObject> ReturnToMainScenePanel;
  Ref<SceneObject> removeWatermark;
  std::vector<std::string> FullMonth;

  ThemePrepare();
  void on_create() override;
  void on_start() override;
  void on_update() override;

  void LoadDownloadTheme();
  void replayTheme();
  void pauseAudio();
  void stopMusic();
  void resumeSound();
  void GoToDownloadTheme();
  void BackToMainScene(std::string flag);
  void Export();
  void InitilizeMovieData();
  void DestroyAllChild(SceneObject& parent);

  Routine LoadDwldedTheme();

  // Shared procedures of the preview: used by the photo, song, text and watermark operations too.
  // Builds DownloadPreview from the template; `before_play` runs between parenting and the animator.
  void build_preview_instance(const std::function<void()>& before_play = {});
  // Steps 1 and 2 of the build: the template's copy under the object tagged "Canvas".
  SceneObject& copy_template_under_canvas();
  // The theme loop's own song player, or none.
  AudioSource* loop_audio_source() const;
  // Loads "CardSlideScene" for export.
  void rendering_hand_over();
};

// Registers the component class of this file; theme/theme_classes.cpp runs it.
void register_theme_prepare_class();

}  // namespace kestrava
