#pragma once
// The launch scene: the app's version, the runtime permissions, the handshake with the host and the
// move to the scene with build index 1; the no-connection and update dialogs.
#include <string>
#include <vector>

#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class SplashScreen : public Component {
 public:
  Ref<Text> versionText;
  bool isCallbackReceived = false;
  bool isAnimationCompleted = false;
  Ref<SceneObject> noIConnection;
  Ref<SceneObject> updateDialog;
  // The store's site; the app page is its "/store/apps/details" with "id" the application identifier.
  std::string storeAddress = "https://play.google.com";
  // How many times the permissions are asked for before the launch goes on without them.
  std::int32_t permissionAttempts = 3;

  void on_create() override;
  void on_start() override;

  std::int32_t GetSDKLevel();
  void CallAPI();
  void LoadPreviewAndroidScreen();
  void ShowNoInternetDialog();
  void ShowUpdateAvailableDialog();
  void OnClickRetry();
  void OnExitClick();
  void OnUpdateClick();
  void OnLaterClick();

  Routine CallingLaunchApp();
  Routine ProceedFurther();

  static std::vector<std::string> permission_names(int sdk_level);
};

// Marks two stored settings when its scene starts.
class SplaceDataDownload : public Component {
 public:
  void on_start() override;
};

// Renders at the screen size stored on the first run.
class PlayerPrefsHelper : public Component {
 public:
  static Ref<PlayerPrefsHelper> instance;
  void on_create() override;
  static std::int32_t GetWidth();
  static std::int32_t GetHeight();
  static std::int32_t IsStoredResolution();
  static void StoreScreenSize();
};

// Registers the component classes of this file; host/host_classes.cpp runs it.
void register_splash_screen_classes();

}  // namespace kestrava
