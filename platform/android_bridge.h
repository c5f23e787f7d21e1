#pragma once
// The Android bridge: Android classes and objects reached by name from the player's main thread.
// Classes are looked up by name, static fields read, static and instance methods called with
// string, string-array and object-array arguments, and runnables posted to the host UI thread.
// Every call runs on the calling thread and returns when the Android method returns; a failure on
// the Android side (class or method not found, an exception thrown by the method, an empty handle)
// arrives as a BridgeError. Off Android (available() is false) every call throws BridgeError, so
// callers check the platform first, as the host bridge does.
//
//   auto player = android::find_class(android::names::kPlayerActivityClass);
//   android::Handle activity = android::as_handle(android::get_static(player, android::names::kCurrentActivity));
//   android::call_static(plugin, "ChoosePhotos", {activity});
//   android::run_on_ui_thread(activity, [] { ... });  // runs later, on the host UI thread
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/component_registry.h"

namespace kestrava::android {

// A failed Android call; what() is the Android side's message ("java.lang.ClassNotFoundException: ...").
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A reference to an Android-side object or class, held through the bridge (which owns and releases
// the Android side). Empty by default. Copies refer to the same Android object.
class Handle {
 public:
  // What the engine keeps about the Android side of a handle.
  struct Record {
    std::uint64_t id = 0;      // unique within the process
    bool is_class = false;
    std::string class_name;    // "android.widget.Toast", "com.kestrava.app.AndroidPlugin"
    std::string description;   // "class android.widget.Toast", "com.kestrava.app.AndroidPlugin@2"
  };

  Handle() = default;
  explicit Handle(std::shared_ptr<const Record> record) : record_(std::move(record)) {}

  explicit operator bool() const { return record_ != nullptr; }
  bool is_class() const { return record_ && record_->is_class; }
  // Empty for an empty handle.
  std::string class_name() const { return record_ ? record_->class_name : std::string(); }
  // "null" for an empty handle.
  std::string describe() const { return record_ ? record_->description : std::string("null"); }
  const Record* record() const { return record_.get(); }
  friend bool operator==(const Handle& a, const Handle& b) {
    return a.record_ == b.record_ || (a.record_ && b.record_ && a.record_->id == b.record_->id);
  }

 private:
  std::shared_ptr<const Record> record_;
};

// A task run on the host UI thread.
using Runnable = std::function<void()>;

struct Value;
using StringArray = std::vector<std::string>;
using ObjectArray = std::vector<Value>;  // an Object[] argument

// An argument or result of an Android call: nothing (void, or a null reference), a boolean, a
// 32-bit integer, a float, a string, a string array, an object array, a handle or a runnable.
struct Value {
  std::variant<std::monostate, bool, std::int32_t, float, std::string, StringArray, ObjectArray, Handle, Runnable> v;

  Value() = default;
  Value(bool b) : v(b) {}
  Value(std::int32_t i) : v(i) {}
  Value(float f) : v(f) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(StringArray a) : v(std::move(a)) {}
  Value(ObjectArray a) : v(std::move(a)) {}
  Value(Handle h) : v(std::move(h)) {}
  Value(Runnable r) : v(std::move(r)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v); }
};

// True when an Android runtime is attached (the player runs on Android).
bool available();

// The class of that name ("android.widget.Toast", "android/os/Build$VERSION"). Throws BridgeError.
Handle find_class(std::string_view name);
// A static field of a class (or of an object's class). Throws BridgeError.
Value get_static(const Handle& target, std::string_view field);
// A static method of a class, or of an object's class (called through the object). `via` names the
// caller's call shape for diagnostics (the host protocol's `variant`). Throws BridgeError.
Value call_static(const Handle& target, std::string_view method, std::vector<Value> args = {},
                  std::string_view via = {});
// A method of an object. Throws BridgeError.
Value call(const Handle& object, std::string_view method, std::vector<Value> args = {}, std::string_view via = {});
// The activity's "runOnUiThread" with the task as a runnable: returns at once; the task runs later
// on the host UI thread. A failure inside the task stays on that thread. Throws BridgeError when the
// request itself fails (no activity).
void run_on_ui_thread(const Handle& activity, Runnable task);

// Results. A string result that is null (or not a string) reads as no string.
std::optional<std::string> as_string(const Value& v);
// An object result; empty for null. Throws BridgeError when the value is not an object.
Handle as_handle(const Value& v);
// An integer result (a static int field). Throws BridgeError when it is not one.
std::int32_t as_int(const Value& v);

// Typed results for the typed call shape: the empty value of T when there is none.
template <class T>
std::optional<T> value_as(const Value& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return as_string(v);
  } else {
    if (auto* p = std::get_if<T>(&v.v)) return *p;
    return std::nullopt;
  }
}

// Names of the Android side that the core and the engine both rely on.
namespace names {
// The player's activity class; its static field "currentActivity" is the running activity.
inline constexpr std::string_view kPlayerActivityClass = "com.kestrava.player.PlayerActivity";
inline constexpr std::string_view kCurrentActivity = "currentActivity";
inline constexpr std::string_view kGetApplicationContext = "getApplicationContext";
inline constexpr std::string_view kRunOnUiThread = "runOnUiThread";
inline constexpr std::string_view kGetSystemService = "getSystemService";
// The host's plugin class is the application identifier followed by this.
inline constexpr std::string_view kPluginClassSuffix = ".AndroidPlugin";
inline constexpr std::string_view kToastClass = "android.widget.Toast";
inline constexpr std::string_view kMakeText = "makeText";
inline constexpr std::string_view kShow = "show";
inline constexpr std::string_view kLengthShort = "LENGTH_SHORT";
inline constexpr std::string_view kContextClass = "android.content.Context";
inline constexpr std::string_view kClipboardService = "CLIPBOARD_SERVICE";
inline constexpr std::string_view kClipDataClass = "android.content.ClipData";
inline constexpr std::string_view kNewPlainText = "newPlainText";
inline constexpr std::string_view kSetPrimaryClip = "setPrimaryClip";
inline constexpr std::string_view kBuildVersionClass = "android/os/Build$VERSION";
inline constexpr std::string_view kSdkInt = "SDK_INT";
}  // namespace names

}  // namespace kestrava::android

namespace kestrava {

// A handle field reads as its description ("null" when empty is read as JSON null); data can only
// clear it, as handles come from the Android side.
template <>
struct FieldCodec<android::Handle> {
  static std::string type_name() { return "android_handle"; }
  static Json save(const android::Handle& h) { return h ? Json(h.describe()) : Json(nullptr); }
  static void load(android::Handle& h, const Json& j, DataContext&) {
    if (!j.is_null()) throw FieldError("an Android handle comes from the Android side; it can only be cleared (null)");
    h = {};
  }
  static void copy(const android::Handle& src, android::Handle& dst, const RefRemap&) { dst = src; }
};

}  // namespace kestrava
