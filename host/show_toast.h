#pragma once
// ShowToast: the core's error sink (`ToAndroidClipBoard` writes "LOG IS :-" and the message to the
// engine log), short Android notices (toasts) and the Android clipboard. One lives for the whole
// run; a later one removes itself at the end of its first frame.
#include <cstdint>
#include <string>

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

 private:
  android::Handle activityClass_;  // only to reach the activity
};

// Registers the component class of this file; host/host_classes.cpp runs it.
void register_show_toast_class();

}  // namespace kestrava
