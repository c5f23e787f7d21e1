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

class ThemeController;

// The controller's state, by the concern that owns it. Each part is plain data the controller
// derives from, so every field keeps its name on the controller (`ThemePrepare::DownloadPreview`).
namespace theme_prepare {

// Building the preview instance and the panels around it (theme_prepare.cpp).
struct PreviewBuilding {
  Ref<SceneObject> DefaultPreview;
  Ref<SceneObject> DownloadPreview;
  Ref<SceneObject> ImageSelectLoadingPanal;  // up while a preview is being built
  Ref<SceneObject> ReturnToMainScenePanel;   // up when the user leaves for the theme store
};

// The user's photos and song (photo_music_selection.cpp).
struct PhotosAndSong {
  std::string audioPath;
  bool isExternalAudio = false;
  bool isImageSelect = false;
  bool isFirstTimeLoad = false;
};

// The texts a theme shows (text_editing.cpp, get_text_data.cpp).
struct Texts {
  static TextData data;
  std::vector<std::string> FullMonth;
};

// The watermark dialog and its removal (watermark.cpp).
struct Watermark {
  Ref<SceneObject> WatermarkPanel;
  Ref<InputField> WaterMarkName;
  Ref<Text> EnterMSG;
  Ref<SceneObject> removeWatermark;
};

}  // namespace theme_prepare

class ThemePrepare : public Component,
                     public theme_prepare::PreviewBuilding,
                     public theme_prepare::PhotosAndSong,
                     public theme_prepare::Texts,
                     public theme_prepare::Watermark {
 public:
  static Ref<ThemePrepare> instance;

  ThemePrepare();
  void on_create() override;
  void on_destroy() override;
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

  // The user's photos and song (answers of the host's pickers).
  void ImageSelection();
  void ArrangePhotos();
  void GetSelectedImgPath(std::string imgPath);
  void AfterInfoCreatePreview();
  Routine LoadCardsFromSplitsPaths();
  void SoundSelection();
  void GetSelectedMusicPath(std::string musicPath);
  Routine LoadMusicFromPath(std::string path);
  void GetNullSong(std::string musicPath);

  // The watermark dialog and the removal of the watermark.
  static constexpr const char* kDefaultWatermarkName = "Zorv Master";
  static constexpr const char* kEnterNameMessage = "Please Enter Your Name";
  void DoneWatermark();
  void SkipWatermark();
  void RemoveWatermark();
  void DoneRemoveWatermark();

  // The user's texts (the host's text editor).
  void OpenTextEditor();
  void EditText(std::string json);
  Routine StartEditingText(std::string json);

  // Shared procedures of the preview: used by the photo, song, text and watermark operations too.
  // Builds DownloadPreview from the template; `before_play` runs between parenting and the animator.
  void build_preview_instance(const std::function<void()>& before_play = {});
  // Steps 1 and 2 of the build: the template's copy under the object tagged "Canvas". The preview
  // that exists at that moment goes, so routines that interleave leave one preview: the last built.
  SceneObject& copy_template_under_canvas();
  // Starts the loop of a preview just built, by the theme kind and whether photos were applied.
  void apply_loop_start_rule();
  // Destroys DefaultPreview and DownloadPreview (at the end of the frame).
  void destroy_previews();
  // The theme loop's own song player, or none.
  AudioSource* loop_audio_source() const;
  // Loads "CardSlideScene" for export.
  void rendering_hand_over();
};

// Forgets the kept value (the theme's photos were cleared).
void forget_image_select();

// The live theme state; throws std::runtime_error when there is none.
ThemeController& theme_state();
// Enables the animator on `holder` and asks it to play state 0; throws when there is none.
void play_first_animator(SceneObject* holder);

// Registers the component class of this file; theme/theme_classes.cpp runs it.
void register_theme_prepare_class();

}  // namespace kestrava
