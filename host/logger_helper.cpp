/*
 * Gates log output on a switch that is read again at each call, so flipping isLogEnabled takes
 * effect with the next PrintLog. The first component created becomes the shared instance and
 * outlives scene loads. On start it may also create the log viewer, but only if the switch is
 * already on at that moment.
 */
#include "host/logger_helper.h"

#include "common/log.h"
#include "common/number_text.h"
#include "platform/android_bridge.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/log_viewer.h"

namespace kestrava {

Ref<LoggerHelper> LoggerHelper::instance;

namespace {
namespace names = android::names;
}

void LoggerHelper::on_create() {
  // A later LoggerHelper is neither destroyed nor made the instance; it goes with its scene and
  // still gates by its own appManager.
  if (instance) return;
  instance = this;
  object().survive_scene_loads();
}

void LoggerHelper::on_start() {
  if (!logging_on()) return;
  // An existing viewer is enough, so a second LoggerHelper starting later adds no second one.
  if (scenes::find_component<LogViewer>()) return;
  SceneObject* templ = logViewerTemplate.get();
  if (!templ) {
    engine_log::write("LoggerHelper on " + object().path() + ": logging is on but no log viewer template is set");
    return;
  }
  SceneObject& copy = scenes::copy_object(*templ, object().parent());
  // Templates in scene data are kept inactive; the copy is the live viewer.
  copy.set_active(true);
  if (auto* viewer = copy.get_component_in_children<LogViewer>(true)) viewer->show = false;
}

bool LoggerHelper::logging_on() {
  // Without settings, logging counts as off. The flag keeps this to one line per component;
  // otherwise each PrintLog would repeat it.
  if (!appManager) {
    if (!warned_) engine_log::write("LoggerHelper on " + object().path() + ": appManager is not set; logging stays off");
    warned_ = true;
    return false;
  }
  return appManager->isLogEnabled;
}

void LoggerHelper::PrintLog(const std::string& message) {
  if (logging_on()) engine_log::write(message);
}

void LoggerHelper::PrintLog(std::int32_t value) {
  if (logging_on()) engine_log::write(std::to_string(value));
}

void LoggerHelper::PrintLog(float value) {
  if (logging_on()) engine_log::write(float_text(value));
}

void LoggerHelper::_ShowAndroidToastMessage(const std::string& message) {
  if (!application::is_android()) return;
  android::Handle player = android::find_class(names::kPlayerActivityClass);
  android::Handle activity = android::as_handle(android::get_static(player, names::kCurrentActivity));
  // Posting to an empty activity would throw BridgeError; returning here drops the notice quietly
  // instead.
  if (!activity) return;
  // Both values are captured by copy because the task runs after this call has returned.
  android::run_on_ui_thread(activity, [activity, message] {
    android::Handle toast = android::as_handle(android::call_static(
        android::find_class(names::kToastClass), names::kMakeText, {activity, message, std::int32_t{0}}));
    android::call(toast, names::kShow);
  });
}

void register_logger_helper_class() {
  define_class<LoggerHelper>("LoggerHelper", [](auto& c) {
    c.field("appManager", &LoggerHelper::appManager);
    c.field("logViewerTemplate", &LoggerHelper::logViewerTemplate);
    // The cast picks the string overload; the integer and float ones are not registered.
    c.operation("PrintLog", static_cast<void (LoggerHelper::*)(const std::string&)>(&LoggerHelper::PrintLog));
    c.operation("_ShowAndroidToastMessage", &LoggerHelper::_ShowAndroidToastMessage);
    c.class_value("instance", [] {
      LoggerHelper* l = LoggerHelper::instance.get();
      return l ? Json(l->object().path()) : Json(nullptr);
    });
  });
}

}  // namespace kestrava
