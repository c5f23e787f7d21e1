/*
 * Keeps a single theme state alive across scene loads and fills it from host messages. A load
 * message is parsed first, then the preview shell and time scale are reset, the song and package
 * paths are stored on the live instance, and the package load routine is started. Clearing the
 * photos also resets the photo flag that the preview controller owns. The registration at the end
 * makes the members reachable by name.
 */
#include "theme/theme_controller.h"

#include "common/frame_time.h"
#include "common/log.h"
#include "host/caught_failure.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/stored_settings.h"
#include "theme/bundle_details.h"
#include "theme/package_load.h"
#include "theme/preview_shell.h"
#include "theme/shader_remapping.h"
#include "theme/theme_prepare.h"

namespace kestrava {

Ref<ThemeController> ThemeController::instance;

void ThemeController::on_create() {
  screen::set_sleep_timeout(screen::kNeverSleep);
  // A second instance removes its own object and returns before touching any field, so the first
  // one's template, photos and song stay as they are.
  if (instance) {
    scenes::destroy(object());
    return;
  }
  instance = Ref<ThemeController>(this);
  isNeedToDisableBlankPanel = false;
  isGotoPlayer = false;
  TotalThemeMinite = "0";
  CurrentPosition = 0;
  // Without this, loading another scene would destroy the state along with the template and photos
  // it carries.
  object().survive_scene_loads();
}

void ThemeController::LoadDownloadTheme(std::string json) {
  // The text "?" stands for no theme: parsing is skipped, the shell and time scale are still
  // reset, and the method returns before a path is stored or a load starts.
  const bool no_theme = json == "?";
  BundleDetails details;
  if (!no_theme) {
    try {
      details = BundleDetails::parse(json);
    } catch (const std::exception& e) {
      // Parsing comes before the first side effect, so a malformed message is logged and leaves
      // the running preview untouched.
      engine_log::write(e.what());
      return;
    }
  }
  preview_shell::show_first_time_loading(false);
  time::set_scale(1);
  preview_shell::show_replay_panel(false);
  engine_log::write("Load json data is : " + json);
  if (no_theme) return;
  // The paths belong on the registered instance, because theme_state() and the start failure
  // report read them from there.
  ThemeController* live = instance.get() ? instance.get() : this;
  live->mDownloadMusicPath = details.musicPath.value_or("");
  live->mDownloadBundlePath = details.bundlePath.value_or("");
  start_routine("LoadBundle", LoadBundle(details.prefabName.value_or(""), details.bundlePath.value_or("")));
}

void ThemeController::SetWatermarkName(std::string name) { settings::set_string("Name1", name); }

void ThemeController::SetWatermarkNameFromAndroid(std::string name) {
  settings::set_int("IS_WATERMARK", 1);
  settings::set_string("Name1", name);
}

void ThemeController::ClearImages() {
  try {
    Card_GetImages.clear();
    // Blanks the entries but keeps the length: three paths become three empty entries, meaning
    // three absent paths.
    for (auto& path : Card_splitPath) path.clear();
    // Both copies of the flag are cleared, since image_select() reads the controller's while one
    // is live and the kept one otherwise.
    if (ThemePrepare* prepare = ThemePrepare::instance.get()) prepare->isImageSelect = false;
    forget_image_select();
  } catch (...) {
    // Forgetting photos ends on any failure without a word to the user: its callers are leaving the
    // preview either way.
    log_caught_failure("ClearImages");
  }
}

Routine ThemeController::LoadBundle(std::string GameobjName, std::string url) {
  return run_package_load(PackageLoadRun::theme_state, std::move(GameobjName), std::move(url));
}

void ThemeController::ReShaderMapping(const ThemePackageRef& package) { remap_package_shaders(package); }

void register_theme_controller_class() {
  define_class<ThemeController>("ThemeController", [](auto& c) {
    c.field("showPreview", &ThemeController::showPreview);
    c.field("instantiateObj", &ThemeController::instantiateObj);
    c.field("mDownloadMusicPath", &ThemeController::mDownloadMusicPath);
    c.field("totalSeconds", &ThemeController::totalSeconds);
    c.field("isVideoLopp", &ThemeController::isVideoLopp);
    c.field("isTextThemeLoop", &ThemeController::isTextThemeLoop);
    c.field("isNeedToDisableBlankPanel", &ThemeController::isNeedToDisableBlankPanel);
    c.field("isGotoPlayer", &ThemeController::isGotoPlayer);
    c.field("audioClip", &ThemeController::audioClip);
    c.field("songStartSeconds", &ThemeController::songStartSeconds);
    c.field("isSongLoop", &ThemeController::isSongLoop);
    c.field("Card_splitPath", &ThemeController::Card_splitPath);
    c.field("Card_GetImages", &ThemeController::Card_GetImages);
    c.field("SelectCardNo", &ThemeController::SelectCardNo);
    c.field("TotalThemeMinite", &ThemeController::TotalThemeMinite);
    c.field("TotalThemeTime", &ThemeController::TotalThemeTime);
    c.field("CurrentPosition", &ThemeController::CurrentPosition);
    c.operation("LoadDownloadTheme", &ThemeController::LoadDownloadTheme);
    c.operation("SetWatermarkName", &ThemeController::SetWatermarkName);
    c.operation("SetWatermarkNameFromAndroid", &ThemeController::SetWatermarkNameFromAndroid);
    c.operation("ClearImages", &ThemeController::ClearImages);
    c.instance_reference("instance", &ThemeController::instance);
    // Whether the live theme state holds a package (read-only: only the package load sets it).
    c.class_value("assetBundle", [] {
      ThemeController* t = ThemeController::instance.get();
      // A package that is still referenced but already released counts as none.
      return Json(t && t->assetBundle && !t->assetBundle->is_released());
    });
  });
}

}  // namespace kestrava
