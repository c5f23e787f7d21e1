// The simulated Android side behind the bridge, directly: what it knows, how it fails, and how
// its UI thread runs.
#include <gtest/gtest.h>

#include "engine/android/android_side.h"
#include "engine/android/application.h"
#include "engine/android/host_events.h"
#include "engine/scene/world.h"
#include "platform/android_bridge.h"
#include "tests/support/test_engine.h"

namespace kestrava::testing {
namespace {

namespace names = android::names;

// Calls the simulated Android side in-process and checks the returned values, handle descriptions
// and BridgeErrors. The engine is configured as Android with SDK level 29 and a made-up app id, so
// a test can predict both the version field and the plugin's class name. The fixture collects host
// events while a test runs, which lets a test assert that failed calls publish none. Handles from
// find_class, get_static and call_static feed the later calls. Work given to run_on_ui_thread
// waits in a queue until the test runs that queue or a frame ends.
engine::EngineOptions android_options() {
  engine::EngineOptions options = test_engine_options();
  options.platform = application::Platform::android;
  options.app_id = "com.example.app";
  options.sdk_int = 29;
  return options;
}

// A new engine is built for each test, before SetUp adds the listener, so instance numbers and
// queued work start afresh.
class AndroidSide : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = engine::host_events::add_listener([this](const engine::host_events::Event& e) { events.push_back(e); });
  }
  // The listener captures this, and events is destroyed before engine_. Removing it here keeps an
  // event raised while the engine shuts down from reaching a dead vector.
  void TearDown() override { engine::host_events::remove_listener(listener_); }
  TestEngine engine_{android_options()};
  std::vector<engine::host_events::Event> events;
  int listener_ = 0;
};

TEST_F(AndroidSide, KnowsTheFrameworkClassesFieldsAndThePlugin) {
  android::Handle version = android::find_class(names::kBuildVersionClass);
  EXPECT_EQ(android::as_int(android::get_static(version, names::kSdkInt)), 29);
  EXPECT_EQ(android::find_class("android.os.Build$VERSION"), version);  // both spellings, one class
  android::Handle toast = android::find_class(names::kToastClass);
  EXPECT_EQ(android::as_int(android::get_static(toast, names::kLengthShort)), 0);
  android::Handle plugin_class = android::find_class("com.example.app.AndroidPlugin");
  // Each call to "instance" makes a new object, and the number after @ counts them from 1 in this
  // engine.
  android::Handle a = android::as_handle(android::call_static(plugin_class, "instance"));
  android::Handle b = android::as_handle(android::call_static(plugin_class, "instance"));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.describe(), "com.example.app.AndroidPlugin@1");
  EXPECT_EQ(b.describe(), "com.example.app.AndroidPlugin@2");
}

TEST_F(AndroidSide, FailuresNameWhatIsMissing) {
  struct Case {
    std::function<void()> call;
    const char* message_part;
  };
  android::Handle toast = android::find_class(names::kToastClass);
  android::Handle player = android::find_class(names::kPlayerActivityClass);
  android::Handle activity = android::as_handle(android::get_static(player, names::kCurrentActivity));
  // The lambdas hold toast and activity by reference, so both must outlive the loop below.
  const Case cases[] = {
      {[] { android::find_class("com.other.app.AndroidPlugin"); }, "ClassNotFoundException"},
      {[&] { android::get_static(toast, "LENGTH_FOREVER"); }, "NoSuchFieldError"},
      {[&] { android::call_static(toast, "bake"); }, "NoSuchMethodError"},
      {[&] { android::call(activity, "finishAffinity"); }, "NoSuchMethodError"},
      {[&] { android::call_static(toast, names::kMakeText, {android::Handle(), "x", std::int32_t{0}}); }, "NullPointerException"},
      {[&] { android::call_static(toast, names::kMakeText, {activity, "x"}); }, "takes 3 arguments"},
      {[] { android::call(android::Handle(), "LoadVideo"); }, "NullPointerException"},
      {[] { android::run_on_ui_thread(android::Handle(), [] {}); }, "NullPointerException"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // A call that returns normally would otherwise pass unnoticed.
      ADD_FAILURE() << "no failure for " << c.message_part;
    } catch (const android::BridgeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
  // Neither the lookups nor the failed calls above published a host event.
  EXPECT_TRUE(events.empty());
}

TEST_F(AndroidSide, HandlesFromBeforeAResetAreStale) {
  android::Handle plugin = android::as_handle(android::call_static(android::find_class("com.example.app.AndroidPlugin"), "instance"));
  engine::android_side::reset();
  EXPECT_THROW(android::call(plugin, "LoadVideo"), android::BridgeError);
}

TEST_F(AndroidSide, OffAndroidEveryCallFails) {
  // Default options replace the Android ones while the fixture's engine stays alive, so
  // availability follows the current configuration.
  engine::configure_application({});
  EXPECT_FALSE(android::available());
  EXPECT_THROW(android::find_class(names::kToastClass), android::BridgeError);
}

TEST_F(AndroidSide, TheUiThreadRunsWhatWasQueuedInOrderAndLaterTasksNextTime) {
  android::Handle player = android::find_class(names::kPlayerActivityClass);
  android::Handle activity = android::as_handle(android::get_static(player, names::kCurrentActivity));
  std::vector<std::string> ran;
  android::run_on_ui_thread(activity, [&] {
    ran.push_back("first");
    EXPECT_TRUE(engine::android_side::on_ui_thread());
    android::run_on_ui_thread(activity, [&] { ran.push_back("queued by first"); });
  });
  // A throwing runnable must not stop the ones queued after it.
  android::run_on_ui_thread(activity, [&] { throw android::BridgeError("broken runnable"); });
  android::run_on_ui_thread(activity, [&] { ran.push_back("third"); });
  EXPECT_TRUE(ran.empty());
  // Three tasks count: the first, the throwing one and the third. The task queued from inside the
  // first waits for the next run.
  EXPECT_EQ(engine::android_side::run_ui_thread(), 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
  // The end of a frame runs it too (the engine's start put it there).
  engine::run_frame(1.0 / 30);
  EXPECT_EQ(ran.back(), "queued by first");
  EXPECT_EQ(engine::android_side::queued_runnables(), 0u);
}

}  // namespace
}  // namespace kestrava::testing
