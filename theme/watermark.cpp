// The preview controller's watermark dialog: the typed name or the default one, told to the host,
// then the rendering; and the host-granted removal of the watermark from the next rendering.
#include <stdexcept>

#include "common/log.h"
#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "platform/android_bridge.h"
#include "platform/stored_settings.h"
#include "theme/theme_prepare.h"

namespace kestrava {
namespace {

constexpr const char* kNameKey = "Name1";
constexpr const char* kWatermarkKey = "IS_WATERMARK";
constexpr const char* kRemoveKey = "IsRemoveWatermark";

void store_name(const std::string& name) {
  settings::set_int(kWatermarkKey, 1);
  settings::set_string(kNameKey, name);
}

void tell_host_the_name() {
  try {
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallStaticAndroidMethodWithDataContextParamObj(host_calls::kSetWaterTex, {settings::get_string(kNameKey)});
  } catch (const android::BridgeError& e) {
    // The host only mirrors the name; the rendering goes on without it.
    engine_log::write(std::string("setWaterTex ended early: ") + e.what());
  }
}

}  // namespace

void ThemePrepare::DoneWatermark() {
  InputField* field = WaterMarkName.get();
  if (!field) throw std::runtime_error("the watermark dialog has no name field");
  if (field->text.empty()) {
    Text* message = EnterMSG.get();
    if (!message) throw std::runtime_error("the watermark dialog has no message text");
    message->text = kEnterNameMessage;
    return;
  }
  store_name(field->text);
  tell_host_the_name();
  set_shown(WatermarkPanel, false);
  pauseAudio();
  rendering_hand_over();
}

void ThemePrepare::SkipWatermark() {
  store_name(kDefaultWatermarkName);
  tell_host_the_name();
  pauseAudio();
  set_shown(WatermarkPanel, false);
  rendering_hand_over();
}

void ThemePrepare::RemoveWatermark() {
  try {
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallStaticAndroidMethod(host_calls::kRemoveWatermark);
  } catch (const std::exception& e) {
    report_error("E1 : " + std::string(e.what()));
  }
}

void ThemePrepare::DoneRemoveWatermark() {
  settings::set_int(kRemoveKey, 1);
  set_shown(removeWatermark, false);
}

}  // namespace kestrava
