#pragma once
// The rendering scene's dialogs: the progress of the recording (time in the scene against the
// theme's length) and, once the host has the video, the rate-us dialog or straight the share step.
#include <string>

#include "common/routine.h"
#include "platform/input.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class DialogManager : public Component {
 public:
  static Ref<DialogManager> instance;

  Ref<Slider> downloaderSlide;
  Ref<Text> prTxt;
  Ref<Image> image;
  Ref<SceneObject> renderingDialog;
  Ref<SceneObject> rateUsDialog;
  Ref<SceneObject> loadingPanel;
  bool shouldShowRateUsDialog = false;
  // The store's site; the app page is its "/store/apps/details" with "id" the application identifier.
  std::string storeAddress = "https://play.google.com";

  void on_create() override;
  void on_start() override;
  void on_update() override;

  // After the host has the video: the rate-us dialog when it is offered, else the share step.
  void ManageRateDialog();
  void OnClickRateUs();
  void OnClickLater();

  Routine CallShareActivity();

 private:
  float currentTime = 0;
  bool sharePending_ = false;  // the rate button's share step is on its way
};

// Registers the component class of this file; capture/capture_classes.cpp runs it.
void register_dialog_manager_class();

}  // namespace kestrava
