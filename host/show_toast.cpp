/*
 * Writes error lines to the engine log and posts toasts and clipboard copies to the Android UI
 * thread. The activity and application context are fetched once in on_create and reused by the
 * later tasks. Those tasks read the component's fields when they run, not when they are queued.
 */
#include "host/show_toast.h"

#include "common/log.h"
#include "platform/app.h"
#include "platform/component_registry.h"

namespace kestrava {

Ref<ShowToast> ShowToast::instance;

namespace {
namespace names = android::names;
}

void ShowToast::on_create() {
  // Done before the duplicate check, so a duplicate has working handles of its own until it is
  // removed.
  if (application::is_android()) {
    activityClass_ = android::find_class(names::kPlayerActivityClass);
    currentActivity = android::as_handle(android::get_static(activityClass_, names::kCurrentActivity));
    context = android::as_handle(android::call(currentActivity, names::kGetApplicationContext));
  }
  // The return keeps the first instance in place.
  if (instance && instance.get() != this) {
    scenes::destroy(object());
    return;
  }
  lastDownloadTheme = 0;
  isSwipeDone = false;
  instance = this;
  isSplashLoad = 0;
  object().survive_scene_loads();
}

void ShowToast::ToAndroidClipBoard(const std::string& message) { engine_log::write("LOG IS :-" + message); }

void ShowToast::showToastOnUiThread(const std::string& text) {
  toastString = text;
  if (!application::is_android()) return;
  // The task holds a Ref and not a bare pointer, so it can tell whether the component was
  // destroyed in the meantime.
  Ref<ShowToast> self(this);
  android::run_on_ui_thread(currentActivity, [self] {
    ShowToast* t = self.get();
    if (!t) return;  // gone before the UI thread ran: nothing to show
    android::Handle toast_class = android::find_class(names::kToastClass);
    android::Value length = android::get_static(toast_class, names::kLengthShort);
    // The text comes from the field at this point: if "A" and then "B" are requested before the UI
    // thread runs, both toasts show "B".
    android::Handle toast =
        android::as_handle(android::call_static(toast_class, names::kMakeText, {t->context, t->toastString, length}));
    android::call(toast, names::kShow);
  });
}

void ShowToast::toClipBoardOnUiThread() {
  if (!application::is_android()) return;
  Ref<ShowToast> self(this);
  android::run_on_ui_thread(currentActivity, [self] {
    ShowToast* t = self.get();
    if (!t) return;
    // getSystemService expects the service's name, which is read from Android's own constant.
    android::Value service_name = android::get_static(android::find_class(names::kContextClass), names::kClipboardService);
    android::Handle clipboard = android::as_handle(android::call(t->currentActivity, names::kGetSystemService, {service_name}));
    // The first string is the clip's label; input is the text that gets pasted.
    android::Handle clip = android::as_handle(
        android::call_static(android::find_class(names::kClipDataClass), names::kNewPlainText, {"deltaBit", t->input}));
    android::call(clipboard, names::kSetPrimaryClip, {clip});
  });
  // Shows the copied text as confirmation and overwrites toastString with it. It is a separate
  // task, so a failure inside the clipboard task does not stop it.
  showToastOnUiThread(input);
}

void register_show_toast_class() {
  define_class<ShowToast>("ShowToast", [](auto& c) {
    c.field("toastString", &ShowToast::toastString);
    c.field("input", &ShowToast::input);
    c.field("currentActivity", &ShowToast::currentActivity);
    c.field("context", &ShowToast::context);
    c.field("isSplashLoad", &ShowToast::isSplashLoad);
    c.field("isSwipeDone", &ShowToast::isSwipeDone);
    c.field("lastDownloadTheme", &ShowToast::lastDownloadTheme);
    c.field("userFileName", &ShowToast::userFileName);
    c.field("videoOutputPath", &ShowToast::videoOutputPath);
    c.field("prefabName", &ShowToast::prefabName);
    c.field("bundlePath", &ShowToast::bundlePath);
    c.operation("ToAndroidClipBoard", &ShowToast::ToAndroidClipBoard);
    c.operation("showToastOnUiThread", &ShowToast::showToastOnUiThread);
    c.operation("toClipBoardOnUiThread", &ShowToast::toClipBoardOnUiThread);
    c.class_value("instance", [] {
      ShowToast* t = ShowToast::instance.get();
      return t ? Json(t->object().path()) : Json(nullptr);
    });
  });
}

}  // namespace kestrava
