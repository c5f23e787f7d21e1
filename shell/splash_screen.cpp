/*
 * Takes the app from launch to the scene with index 1. On Android, on_start leads through
 * CallAPI's permission requests to CallingLaunchApp, which calls the host and then waits a fixed
 * time. LoadPreviewAndroidScreen records the host's answer, and ProceedFurther changes the scene
 * only when both the answer and the wait are complete. Off Android the scene is loaded right after
 * one permission request. Separately, PlayerPrefsHelper restores or records the screen size.
 */
#include "shell/splash_screen.h"

#include <algorithm>

#include "common/log.h"
#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "platform/android_bridge.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/stored_settings.h"

namespace kestrava {

namespace {
// Looked up on each use and possibly null, so callers test the result before calling the host.
PackageManager* bridge() { return PackageManager::instance.get(); }
}  // namespace

// Written on each creation of the splash component, so a value kept from an earlier run does not
// survive the launch.
void SplashScreen::on_create() { settings::set_int("IsRemoveWatermark", 0); }

void SplashScreen::on_start() {
  if (Text* t = versionText.get()) t->text = application::version();
  CallAPI();
}

std::int32_t SplashScreen::GetSDKLevel() {
  // Level 0 is below 33, so without the bridge permission_names picks the storage permissions.
  if (!android::available()) return 0;
  return android::as_int(
      android::get_static(android::find_class(android::names::kBuildVersionClass), android::names::kSdkInt));
}

std::vector<std::string> SplashScreen::permission_names(int sdk_level) {
  // The boundary is inclusive: level 33 asks for media access, level 32 for the storage pair.
  if (sdk_level >= 33)
    return {"android.permission.READ_MEDIA_IMAGES", "android.permission.READ_MEDIA_IMAGES",
            "android.permission.RECORD_AUDIO"};
  return {"android.permission.READ_EXTERNAL_STORAGE", "android.permission.WRITE_EXTERNAL_STORAGE",
          "android.permission.RECORD_AUDIO"};
}

void SplashScreen::CallAPI() {
  for (int attempt = 1;; ++attempt) {
    std::vector<std::string> names = permission_names(GetSDKLevel());
    std::vector<application::PermissionResult> results = application::request_permissions(names);
    // Checked after the request, so other platforms ask once, ignore the answers and skip the host
    // handshake.
    if (!application::is_android()) {
      scenes::load(1);
      return;
    }
    // The sizes are compared first because all_of is true for an empty range: no answers at all
    // would otherwise count as everything granted.
    bool all_granted = results.size() == names.size() &&
                       std::all_of(results.begin(), results.end(),
                                   [](auto r) { return r == application::PermissionResult::granted; });
    if (all_granted) break;
    // A permission refused for good would keep the launch here for ever, without frames: after a
    // few requests the app goes on, and the pickers ask again when they need it.
    if (attempt >= std::max<std::int32_t>(1, permissionAttempts)) {
      std::string refused;
      for (std::size_t i = 0; i < names.size(); ++i)
        if (i >= results.size() || results[i] != application::PermissionResult::granted)
          refused += (refused.empty() ? "" : ", ") + names[i];
      engine_log::write("Permissions still refused after " + std::to_string(attempt) + " requests (" + refused +
                        "); going on without them");
      break;
    }
  }
  start_routine("CallingLaunchApp", CallingLaunchApp());
}

Routine SplashScreen::CallingLaunchApp() {
  if (PackageManager* b = bridge()) {
    // The context is set up before the call that goes out with a context.
    b->SetContex();
    b->CallByRunOnUiThreadStaticWithContext(host_calls::kLuanchApp);
  }
  // Runs even without a bridge. ProceedFurther waits for the flag set afterwards, so the splash
  // stays up for at least this long.
  co_await wait_seconds(2.5f);
  isAnimationCompleted = true;
}

void SplashScreen::LoadPreviewAndroidScreen() {
  isCallbackReceived = true;
  engine_log::write("Received callback, Loading scene now... ");
  start_routine("ProceedFurther", ProceedFurther());
}

Routine SplashScreen::ProceedFurther() {
  while (!(isCallbackReceived && isAnimationCompleted)) co_await next_frame();
  scenes::load(1);
  if (PackageManager* b = bridge()) b->CallByRunOnUiThreadStaticWithContext(host_calls::kCallMain);
}

void SplashScreen::ShowNoInternetDialog() {
  engine_log::write("Calling No internet Dialog.!");
  set_shown(noIConnection, true);
}

void SplashScreen::ShowUpdateAvailableDialog() { set_shown(updateDialog, true); }

void SplashScreen::OnClickRetry() {
  set_shown(noIConnection, false);
  // Only the host call is repeated; the timed wait is not started again, so its flag keeps its
  // state.
  if (PackageManager* b = bridge()) b->CallByRunOnUiThreadStatic(host_calls::kLuanchApp);
}

void SplashScreen::OnExitClick() { application::quit(); }

void SplashScreen::OnUpdateClick() {
  // The path brings its own leading slash, so storeAddress must not end with one.
  application::open_url(storeAddress + "/store/apps/details?id=" + application::identifier());
}

void SplashScreen::OnLaterClick() {
  // Both dialogs are hidden, whichever of them was showing, before the host is told to go on.
  set_shown(noIConnection, false);
  set_shown(updateDialog, false);
  if (PackageManager* b = bridge()) b->CallByRunOnUiThreadStatic(host_calls::kCallTokenApi);
}

void SplaceDataDownload::on_start() {
  settings::set_string("IsLibLoaded", "1");
  settings::set_int("AllPermissionAllowe", 1);
}

Ref<PlayerPrefsHelper> PlayerPrefsHelper::instance;

void PlayerPrefsHelper::on_create() {
  // The newest helper takes over the reference, unlike MainMenu, where the first one keeps it.
  instance = Ref<PlayerPrefsHelper>(this);
  if (IsStoredResolution() != 0) {
    screen::set_resolution(GetWidth(), GetHeight(), false);
  } else {
    // With no stored size, the current one is applied and then recorded, so later launches take
    // the branch above and keep it.
    screen::set_resolution(screen::width(), screen::height(), false);
    StoreScreenSize();
  }
}

std::int32_t PlayerPrefsHelper::GetWidth() { return settings::get_int("Width"); }
std::int32_t PlayerPrefsHelper::GetHeight() { return settings::get_int("Height"); }
std::int32_t PlayerPrefsHelper::IsStoredResolution() { return settings::get_int("ResolutionStored"); }
void PlayerPrefsHelper::StoreScreenSize() {
  settings::set_int("Width", screen::width());
  settings::set_int("Height", screen::height());
  // Written after the width and height, so the marker is set only once both values have been
  // stored.
  settings::set_int("ResolutionStored", 1);
}

void register_splash_screen_classes() {
  // Members are registered under these strings; renaming a C++ member does not change the name it
  // is reached by.
  define_class<SplashScreen>("SplashScreen", [](auto& c) {
    c.field("versionText", &SplashScreen::versionText);
    c.field("isCallbackReceived", &SplashScreen::isCallbackReceived);
    c.field("isAnimationCompleted", &SplashScreen::isAnimationCompleted);
    c.field("noIConnection", &SplashScreen::noIConnection);
    c.field("updateDialog", &SplashScreen::updateDialog);
    c.field("storeAddress", &SplashScreen::storeAddress);
    c.field("permissionAttempts", &SplashScreen::permissionAttempts);
    c.operation("LoadPreviewAndroidScreen", &SplashScreen::LoadPreviewAndroidScreen);
    c.operation("ShowNoInternetDialog", &SplashScreen::ShowNoInternetDialog);
    c.operation("ShowUpdateAvailableDialog", &SplashScreen::ShowUpdateAvailableDialog);
    c.operation("OnClickRetry", &SplashScreen::OnClickRetry);
    c.operation("OnExitClick", &SplashScreen::OnExitClick);
    c.operation("OnUpdateClick", &SplashScreen::OnUpdateClick);
    c.operation("OnLaterClick", &SplashScreen::OnLaterClick);
  });
  define_class<SplaceDataDownload>("SplaceDataDownload", [](auto&) {});
  define_class<PlayerPrefsHelper>("PlayerPrefsHelper", [](auto& c) {
    c.instance_reference("instance", &PlayerPrefsHelper::instance);
  });
}

}  // namespace kestrava
