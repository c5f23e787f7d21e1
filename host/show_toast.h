#pragma once
// ShowToast: the core's error sink (`ToAndroidClipBoard` writes "LOG IS :-" and the message to the
// engine log), short Android notices (toasts) and the Android clipboard. One lives for the whole
// run; a later one removes itself at the end of its first frame.
#include <cstdint>
#include <string>

#include "common/routine.h"
#include "platform/android_bridge.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class ShowToast : public Component {
 public:
  static Ref<ShowToast> instance;

  std::string toastString;  // read when the toast task runs
  std::string input;        // what the clipboard operation copies
  android::Handle currentActivity;
  android::Handle context;
  std::int32_t isSplashLoad = 0;
  bool isSwipeDone = false;
  std::int32_t lastDownloadTheme = 0;
  std::string userFileName;
  std::string videoOutputPath;
  // The template name and package path of the theme being loaded.
  std::string prefabName;
  std::string bundlePath;

  void on_create() override;

  void ToAndroidClipBoard(const std::string& message);
  void showToastOnUiThread(const std::string& text);
  void toClipBoardOnUiThread();

  // The audio merge hand-off: passes the four strings to the host call "CreateVideo" when the merge
  // library is marked as loaded. AddAudio waits 0.1 s first. Both are defined in
  // capture/audio_merge.cpp: the hand-off resets the theme state, which host/ does not see.
  void AddAudio(const std::string& audioPath, const std::string& videopath, const std::string& fileName,
                const std::string& fromsdcard);
  void FinalAddAudio(const std::string& audioPath, const std::string& videopath, const std::string& fileName,
                     const std::string& fromsdcard);

 private:
  android::Handle activityClass_;  // only to reach the activity
};

// Registers the component class of this file; host/host_classes.cpp runs it.
void register_show_toast_class();

}  // namespace kestrava
