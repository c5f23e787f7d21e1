/*
 * Forwards method calls by name from the core to a plugin object in the host Android app, using
 * handles shared by the whole process. SetContex fills those handles and has to run before the
 * call variants, which use them as they stand. On Android a variant calls the host directly or
 * queues a task for the UI thread. Elsewhere it builds a record of the same call and passes it to
 * hand_over_undelivered. One component at a time owns the handles, and they are cleared when it is
 * destroyed.
 */
#include "host/package_manager.h"

#include "platform/component_registry.h"

namespace kestrava {

Ref<PackageManager> PackageManager::instance;
android::Handle PackageManager::_pluginInstance;
android::Handle PackageManager::_pluginClass;
android::Handle PackageManager::activityContext;

namespace {
namespace names = android::names;

using host_call::Target;
using host_call::Thread;
// Where a device would receive the activity.
constexpr const char* kActivity = "<activity>";

// A UI-thread task: it reads the handles when it runs, not when it was queued.
void queue_on_ui_thread(android::Runnable task) {
  // The activity is needed already here, to reach its UI thread, so SetContex must have run before
  // a task is queued, not merely before it runs.
  android::run_on_ui_thread(PackageManager::activityContext, std::move(task));
}
}  // namespace

void PackageManager::on_create() {
  // A second component removes itself and leaves the first one, with its handles, in place.
  if (instance && instance.get() != this) {
    scenes::destroy_now(object());
    return;
  }
  instance = this;
  // The handles are set up once for the process, so their owner has to outlive scene changes.
  object().survive_scene_loads();
}

void PackageManager::on_destroy() {
  // Handles belong to the process's bridge; when the bridge itself goes (the world is reset), they go too.
  if (instance.get() == this || !instance) {
    // A duplicate that removed itself in on_create does not get here: instance is then set and
    // points to another component, so the live handles stay.
    instance.reset();
    _pluginInstance = {};
    _pluginClass = {};
    activityContext = {};
  }
}

// Each step needs the one before it: the class yields the plugin object, and the object receives
// the activity. Off Android nothing is set.
void PackageManager::SetContex() {
  if (!application::is_android()) return;
  android::Handle player = android::find_class(names::kPlayerActivityClass);
  activityContext = android::as_handle(android::get_static(player, names::kCurrentActivity));
  // The plugin class is looked up under the application's own identifier plus a fixed suffix, so
  // changing the identifier changes which class is searched for.
  _pluginClass = android::find_class(application::identifier() + std::string(names::kPluginClassSuffix));
  _pluginInstance = android::as_handle(android::call_static(_pluginClass, "instance", {}, "SetContex"));
  // By now all three handles are assigned, so a failure in this call leaves them filled in.
  android::call_static(_pluginInstance, "setContext", {activityContext}, "SetContex");
}

// Collects one call into a record. The variant is the name of the C++ method that was used, while
// target and thread say how a device would have run it.
void PackageManager::hand_over_undelivered(const std::string& methodName, const char* variant, Target target,
                                           Thread thread, std::vector<host_call::Arg> args) {
  host_call::Call call;
  call.method = methodName;
  call.variant = variant;
  call.target = target;
  call.thread = thread;
  call.args = std::move(args);
  host_call::hand_over_undelivered(std::move(call));
}

void PackageManager::CallStaticAndroidMethod(const std::string& methodName) {
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallStaticAndroidMethod", Target::static_method, Thread::caller,
                                 {host_call::object_arg(kActivity)});
  // The off-Android record carries the text "<activity>" in the place where the real activity
  // handle goes here.
  android::call_static(_pluginInstance, methodName, {activityContext}, "CallStaticAndroidMethod");
}

// Passes the same arguments as the one-parameter CallStaticAndroidMethod; only the variant label
// differs.
void PackageManager::CallStaticAndroidMethodWithContext(const std::string& methodName) {
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallStaticAndroidMethodWithContext", Target::static_method,
                                 Thread::caller, {host_call::object_arg(kActivity)});
  android::call_static(_pluginInstance, methodName, {activityContext}, "CallStaticAndroidMethodWithContext");
}

// This overload sends the string alone, without the activity.
void PackageManager::CallStaticAndroidMethod(const std::string& methodName, const std::string& data) {
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallStaticAndroidMethod", Target::static_method, Thread::caller,
                                 {host_call::text_arg(data)});
  android::call_static(_pluginInstance, methodName, {data}, "CallStaticAndroidMethod");
}

void PackageManager::CallStaticAndroidMethodWithDataContext(const std::string& methodName, const std::string& data) {
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallStaticAndroidMethodWithDataContext", Target::static_method,
                                 Thread::caller, {host_call::object_arg(kActivity), host_call::text_arg(data)});
  // The activity comes before the data, and the record above keeps the same order.
  android::call_static(_pluginInstance, methodName, {activityContext, data}, "CallStaticAndroidMethodWithDataContext");
}

void PackageManager::CallByRunOnUiThreadStaticWithContext(const std::string& methodName) {
  // The task may run after this method has returned, so it needs its own copy of the name; the
  // reference could dangle by then.
  std::string name = methodName;
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallByRunOnUiThreadStaticWithContext", Target::static_method,
                                 Thread::ui, {host_call::object_arg(kActivity)});
  queue_on_ui_thread([name] {
    // The plugin object and activity are static members, so the task captures only the name and
    // sees the handles current at that moment.
    android::call_static(_pluginInstance, name, {activityContext}, "CallByRunOnUiThreadStaticWithContext");
  });
}

void PackageManager::CallByRunOnUiThreadStatic(const std::string& methodName) {
  std::string name = methodName;
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallByRunOnUiThreadStatic", Target::static_method, Thread::ui, {});
  // Same queueing as the variant with context, but the host method gets an empty argument list.
  queue_on_ui_thread([name] { android::call_static(_pluginInstance, name, {}, "CallByRunOnUiThreadStatic"); });
}

void PackageManager::CallStaticAndroidMethodWithDataContextParamObj(const std::string& methodName,
                                                                    std::vector<std::string> args) {
  std::string name = methodName;
  // Copied before the branch below, which moves args away.
  android::ObjectArray objects(args.begin(), args.end());
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallStaticAndroidMethodWithDataContextParamObj", Target::static_method,
                                 Thread::ui, {host_call::object_arg(kActivity), host_call::texts_arg(std::move(args))});
  queue_on_ui_thread([name, objects] {
    // The array is nested as a single argument: for {"a", "b"} the host method receives two
    // arguments, the activity and an array of two.
    android::call_static(_pluginInstance, name, {activityContext, objects},
                         "CallStaticAndroidMethodWithDataContextParamObj");
  });
}

void PackageManager::CallAndroidMethod(const std::string& methodName) {
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallAndroidMethod", Target::instance_method, Thread::caller,
                                 {host_call::object_arg(kActivity)});
  // Uses android::call for an instance method, where the static variants use android::call_static.
  android::call(_pluginInstance, methodName, {activityContext}, "CallAndroidMethod");
}

void PackageManager::CallAndroidMethodWithoutContextData(const std::string& methodName,
                                                         const std::vector<std::string>& data) {
  if (!application::is_android()) {
    // One text argument per element, so the record has the same argument count as the device call.
    std::vector<host_call::Arg> each;
    for (const std::string& d : data) each.push_back(host_call::text_arg(d));
    return hand_over_undelivered(methodName, "CallAndroidMethodWithoutContextData", Target::instance_method,
                                 Thread::caller, std::move(each));
  }
  // Spreads the strings into separate arguments: {"a", "b"} calls a method with two parameters,
  // and an empty list one with none.
  std::vector<android::Value> args(data.begin(), data.end());
  android::call(_pluginInstance, methodName, std::move(args), "CallAndroidMethodWithoutContextData");
}

void PackageManager::CallAndroidMethodWithContextData(const std::string& methodName,
                                                      const std::vector<std::string>& data) {
  if (!application::is_android())
    return hand_over_undelivered(methodName, "CallAndroidMethodWithContextData", Target::instance_method,
                                 Thread::caller, {host_call::object_arg(kActivity), host_call::texts_arg(data)});
  // Here the strings stay together, so the host method gets two arguments whatever the length of
  // data.
  android::call(_pluginInstance, methodName, {activityContext, android::StringArray(data)},
                "CallAndroidMethodWithContextData");
}

namespace {
// An empty handle becomes JSON null, which shows that set-up has not filled it or that on_destroy
// has cleared it.
Json handle_json(const android::Handle& h) { return h ? Json(h.describe()) : Json(nullptr); }
}  // namespace

void register_package_manager_class() {
  // Variants that need data or a list are left out here, as is the typed template.
  define_class<PackageManager>("PackageManager", [](auto& c) {
    using PM = PackageManager;
    c.operation("SetContex", &PM::SetContex);
    // The variants that take only a method name, so buttons and host messages can reach them.
    c.operation("CallStaticAndroidMethod", static_cast<void (PM::*)(const std::string&)>(&PM::CallStaticAndroidMethod));
    c.operation("CallStaticAndroidMethodWithContext", &PM::CallStaticAndroidMethodWithContext);
    c.operation("CallByRunOnUiThreadStaticWithContext", &PM::CallByRunOnUiThreadStaticWithContext);
    c.operation("CallByRunOnUiThreadStatic", &PM::CallByRunOnUiThreadStatic);
    c.operation("CallAndroidMethod", &PM::CallAndroidMethod);
    // Gives the owner's scene path instead of the object itself, or null when no component is
    // live.
    c.class_value("instance", [] {
      PM* pm = PM::instance.get();
      return pm ? Json(pm->object().path()) : Json(nullptr);
    });
    c.class_value("_pluginInstance", [] { return handle_json(PM::_pluginInstance); });
    c.class_value("_pluginClass", [] { return handle_json(PM::_pluginClass); });
    c.class_value("activityContext", [] { return handle_json(PM::activityContext); });
  });
}

}  // namespace kestrava
