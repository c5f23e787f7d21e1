#pragma once
// PackageManager: the core's only way of calling the host application. It finds the host's plugin
// class, obtains the plugin object, hands the host the activity, and offers the call variants
// through which every other part makes its host calls by method name. Every call is also handed
// to the host side as data (platform/host_call.h). Off Android that is all a variant does: it
// returns at once without effect on any device (the typed variant with no value).
//
// Synchronous variants run the host method on the caller's thread; a failure arrives as an
// android::BridgeError, which the caller catches. The UI-thread variants queue the call on the host
// UI thread and return at once; their failures stay there.
#include <optional>
#include <string>
#include <vector>

#include "platform/android_bridge.h"
#include "platform/app.h"
#include "platform/host_call.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class PackageManager : public Component {
 public:
  // Process-wide: the one live bridge and the handles of the last set-up.
  static Ref<PackageManager> instance;
  static android::Handle _pluginInstance;
  static android::Handle _pluginClass;
  static android::Handle activityContext;

  void on_create() override;
  void on_destroy() override;

  // The set-up: activity, plugin class, plugin object, then "setContext" with the activity.
  void SetContex();

  // Static host method with the activity.
  void CallStaticAndroidMethod(const std::string& methodName);
  void CallStaticAndroidMethodWithContext(const std::string& methodName);
  // Static host method with one string.
  void CallStaticAndroidMethod(const std::string& methodName, const std::string& data);
  // Static host method with the activity and one string.
  void CallStaticAndroidMethodWithDataContext(const std::string& methodName, const std::string& data);
  // Static host method without arguments that returns a T (the core uses T = std::string); no value
  // off Android, or when the host returns none.
  template <class T>
  std::optional<T> CallStaticAndroidMethod(const std::string& methodName) {
    if (!application::is_android()) {
      hand_over_undelivered(methodName, "CallStaticAndroidMethod<T>", host_call::Target::static_method,
                            host_call::Thread::caller, {});
      return std::nullopt;
    }
    return android::value_as<T>(android::call_static(_pluginInstance, methodName, {}, "CallStaticAndroidMethod<T>"));
  }

  // On the host UI thread: static host method with the activity / without arguments / with the
  // activity and `args` as one object-array argument.
  void CallByRunOnUiThreadStaticWithContext(const std::string& methodName);
  void CallByRunOnUiThreadStatic(const std::string& methodName);
  void CallStaticAndroidMethodWithDataContextParamObj(const std::string& methodName, std::vector<std::string> args);

  // Instance host method with the activity.
  void CallAndroidMethod(const std::string& methodName);
  // Instance host method with each element of `data` as its own string argument; returns a string
  // on the host side, which is dropped.
  void CallAndroidMethodWithoutContextData(const std::string& methodName, const std::vector<std::string>& data);
  // Instance host method with the activity and `data` as one string-array argument.
  void CallAndroidMethodWithContextData(const std::string& methodName, const std::vector<std::string>& data);

  // Off Android: the call, as it would have gone to the device, handed to the host side only.
  static void hand_over_undelivered(const std::string& methodName, const char* variant, host_call::Target target,
                                    host_call::Thread thread, std::vector<host_call::Arg> args);
};

// Registers the component class of this file; host/host_classes.cpp runs it.
void register_package_manager_class();

}  // namespace kestrava
