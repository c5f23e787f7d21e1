// A test component for the probe build of `kestrava host`: host messages reach every call variant
// of the bridge, each called as the core's callers call it (a synchronous failure is caught and
// reported as "E1 : " through the error sink).
#include <functional>
#include <string>
#include <vector>

#include "app/core_classes.h"
#include "app/host_classes.h"
#include "common/log.h"
#include "host/error_sink.h"
#include "host/package_manager.h"
#include "platform/component_registry.h"

namespace kestrava::testing {

class BridgeProbe : public Component {
 public:
  std::string data;
  std::vector<std::string> items;

  void StaticWithActivity(const std::string& m) { guarded([&](PackageManager& p) { p.CallStaticAndroidMethod(m); }); }
  void StaticWithContext(const std::string& m) {
    guarded([&](PackageManager& p) { p.CallStaticAndroidMethodWithContext(m); });
  }
  void StaticWithData(const std::string& m) { guarded([&](PackageManager& p) { p.CallStaticAndroidMethod(m, data); }); }
  void StaticWithDataContext(const std::string& m) {
    guarded([&](PackageManager& p) { p.CallStaticAndroidMethodWithDataContext(m, data); });
  }
  void Typed(const std::string& m) {
    guarded([&](PackageManager& p) {
      auto r = p.CallStaticAndroidMethod<std::string>(m);
      engine_log::write("typed result: " + (r ? "\"" + *r + "\"" : std::string("none")));
    });
  }
  void UiWithContext(const std::string& m) {
    guarded([&](PackageManager& p) { p.CallByRunOnUiThreadStaticWithContext(m); });
  }
  void UiStatic(const std::string& m) { guarded([&](PackageManager& p) { p.CallByRunOnUiThreadStatic(m); }); }
  void UiParamObj(const std::string& m) {
    guarded([&](PackageManager& p) { p.CallStaticAndroidMethodWithDataContextParamObj(m, items); });
  }
  void Instance(const std::string& m) { guarded([&](PackageManager& p) { p.CallAndroidMethod(m); }); }
  void InstanceWithoutContextData(const std::string& m) {
    guarded([&](PackageManager& p) { p.CallAndroidMethodWithoutContextData(m, items); });
  }
  void InstanceWithContextData(const std::string& m) {
    guarded([&](PackageManager& p) { p.CallAndroidMethodWithContextData(m, items); });
  }
  // Queues a UI-thread call, then runs the set-up again before the UI thread gets to it.
  void QueueThenSetContex(const std::string& m) {
    guarded([&](PackageManager& p) {
      p.CallByRunOnUiThreadStaticWithContext(m);
      p.SetContex();
    });
  }
  // Queues a UI-thread call, then makes a synchronous one before the UI thread gets to it.
  void QueueThenCall(const std::string& m) {
    guarded([&](PackageManager& p) {
      p.CallByRunOnUiThreadStatic(m);
      p.CallStaticAndroidMethod("LoadVideo");
    });
  }
  void PrintFloat(const std::string& text) { print_log(std::stof(text)); }
  void PrintInt(const std::string& text) { print_log(static_cast<std::int32_t>(std::stol(text))); }

 private:
  void guarded(const std::function<void(PackageManager&)>& call) {
    // Looked up again on each call, because the bridge object can be absent or destroyed between
    // messages.
    PackageManager* bridge = PackageManager::instance.get();
    if (!bridge) {
      report_error("E1 : no bridge");
      return;
    }
    try {
      call(*bridge);
    } catch (const std::exception& e) {
      report_error("E1 : " + std::string(e.what()));
    }
  }
};

void register_bridge_probe_class() {
  define_class<BridgeProbe>("BridgeProbe", [](auto& c) {
    c.field("data", &BridgeProbe::data);
    c.field("items", &BridgeProbe::items);
    c.operation("StaticWithActivity", &BridgeProbe::StaticWithActivity);
    c.operation("QueueThenCall", &BridgeProbe::QueueThenCall);
    c.operation("StaticWithContext", &BridgeProbe::StaticWithContext);
    c.operation("StaticWithData", &BridgeProbe::StaticWithData);
    c.operation("StaticWithDataContext", &BridgeProbe::StaticWithDataContext);
    c.operation("Typed", &BridgeProbe::Typed);
    c.operation("UiWithContext", &BridgeProbe::UiWithContext);
    c.operation("UiStatic", &BridgeProbe::UiStatic);
    c.operation("UiParamObj", &BridgeProbe::UiParamObj);
    c.operation("Instance", &BridgeProbe::Instance);
    c.operation("InstanceWithoutContextData", &BridgeProbe::InstanceWithoutContextData);
    c.operation("InstanceWithContextData", &BridgeProbe::InstanceWithContextData);
    c.operation("QueueThenSetContex", &BridgeProbe::QueueThenSetContex);
    c.operation("PrintFloat", &BridgeProbe::PrintFloat);
    c.operation("PrintInt", &BridgeProbe::PrintInt);
  });
}

}  // namespace kestrava::testing

namespace kestrava::app {

// The probe build's `kestrava host` registers the probe beside the core's classes.
std::vector<engine::ClassRegistration> host_class_registrations() {
  // The core's classes come first and the probe is appended, leaving their order as it was.
  auto all = core_class_registrations();
  all.push_back(testing::register_bridge_probe_class);
  return all;
}

}  // namespace kestrava::app
