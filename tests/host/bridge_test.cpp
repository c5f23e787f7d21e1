// The host bridge through `kestrava host --platform android`: each call variant's argument shape
// and thread, handles read when a UI-thread call runs, failures, and the duplicate rule.
#include <gtest/gtest.h>

#include "tests/host/host_test_support.h"

namespace kestrava::testing {
namespace {

// The handle text of the plugin object that the first SetContex makes. The suffix counts: a second
// SetContex in the same host gives "@2", so a test comparing against this must have run the set-up
// exactly once.
constexpr const char* kPlugin1 = "com.kestrava.app.AndroidPlugin@1";

// Each test gets its own fixture and so its own host. Answers, failures and plugin handles set in
// one test can't reach the next, and the handle count starts at 1 again.
class Bridge : public ::testing::Test {
 protected:
  // Leaves the bridge set up and the probe's two fields filled. The ASSERTs matter here: a fatal
  // failure in SetUp makes gtest skip the test body, so no test runs against a half-prepared host.
  void SetUp() override {
    ASSERT_TRUE(host.send(frames(1)).ok());
    ASSERT_TRUE(host.send(message("PackageManager", "SetContex")).ok());
    // The probe passes its own `data` and `items` to the variants that take them, so "payload",
    // "first" and "second" come back as expected arguments in the tests below.
    Json set_data = {{"cmd", "set"}, {"object", "Probe"}, {"component", "BridgeProbe"}, {"field", "data"}, {"value", "payload"}};
    ASSERT_TRUE(host.send(set_data).ok());
    Json set_items = set_data;
    set_items["field"] = "items";
    set_items["value"] = Json::array({"first", "second"});
    ASSERT_TRUE(host.send(set_items).ok());
  }
  // Built with the fixture object, before SetUp runs, so SetUp can already send to it.
  HostDriver host = probe_driver({"--platform", "android"});
};

// Each row sends one operation to the probe with a method name as its text; the probe makes the
// matching bridge call, and the host writes that call as a "hostcall" event in the same reply. For
// UiParamObj with CreateVideo the event must carry ["<activity>", ["first", "second"]] and the
// thread "ui".
TEST_F(Bridge, EachVariantPassesItsArgumentsOnItsThread) {
  struct Case {
    const char* probe_op;
    const char* method;
    const char* variant;
    const char* target;
    const char* thread;
    Json args;
  };
  const Json activity = "<activity>";
  // Used as one element, this is a nested list: the variants with context pass the items as a
  // single argument after the activity. InstanceWithoutContextData instead spreads them, so its
  // row expects the flat ["first", "second"].
  const Json items = Json::array({"first", "second"});
  const Case cases[] = {
      {"StaticWithActivity", "LoadVideo", "CallStaticAndroidMethod", "static", "caller", Json::array({activity})},
      {"StaticWithContext", "LoadVideo", "CallStaticAndroidMethodWithContext", "static", "caller", Json::array({activity})},
      {"StaticWithData", "videoComplete", "CallStaticAndroidMethod", "static", "caller", Json::array({"payload"})},
      {"StaticWithDataContext", "SetTextData", "CallStaticAndroidMethodWithDataContext", "static", "caller",
       Json::array({activity, "payload"})},
      {"Typed", "getDirectoryDCIM", "CallStaticAndroidMethod<T>", "static", "caller", Json::array()},
      {"UiWithContext", "LuanchApp", "CallByRunOnUiThreadStaticWithContext", "static", "ui", Json::array({activity})},
      {"UiStatic", "CallTokenApi", "CallByRunOnUiThreadStatic", "static", "ui", Json::array()},
      {"UiParamObj", "CreateVideo", "CallStaticAndroidMethodWithDataContextParamObj", "static", "ui",
       Json::array({activity, items})},
      {"Instance", "LoadVideo", "CallAndroidMethod", "instance", "caller", Json::array({activity})},
      {"InstanceWithoutContextData", "playerscreen", "CallAndroidMethodWithoutContextData", "instance", "caller",
       Json::array({"first", "second"})},
      {"InstanceWithContextData", "setWaterTex", "CallAndroidMethodWithContextData", "instance", "caller",
       Json::array({activity, items})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe_op);
    HostReply r = host.send(message("Probe", c.probe_op, c.method));
    ASSERT_TRUE(r.ok()) << r.error();
    auto calls = r.events_of("hostcall");
    // Fatal, because the checks below index calls[0]. UI-thread variants pass here too, since
    // their queued call has run by the time the reply is complete.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["method"], c.method);
    EXPECT_EQ(calls[0]["variant"], c.variant);
    EXPECT_EQ(calls[0]["target"], c.target);
    EXPECT_EQ(calls[0]["thread"], c.thread);
    EXPECT_EQ(calls[0]["args"], c.args);
    EXPECT_EQ(calls[0]["object"], kPlugin1);
    // An ok reply does not prove the call worked: the probe catches exceptions and only reports
    // them as an "E1 : " log line, so that line must be looked for separately.
    EXPECT_FALSE(r.has_log("E1 : "));
  }
}

// Goes through no answer, a string, then null, which brings back the result without a string. The
// probe puts quotes around a returned string, so even an empty one would differ from "none".
TEST_F(Bridge, TheTypedVariantReturnsTheHostsStringOrNone) {
  EXPECT_TRUE(host.send(message("Probe", "Typed", "getDirectoryDCIM")).has_log("typed result: none"));
  ASSERT_TRUE(host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", "/sdcard/DCIM"}}).ok());
  EXPECT_TRUE(host.send(message("Probe", "Typed", "getDirectoryDCIM")).has_log("typed result: \"/sdcard/DCIM\""));
  ASSERT_TRUE(host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", nullptr}}).ok());
  EXPECT_TRUE(host.send(message("Probe", "Typed", "getDirectoryDCIM")).has_log("typed result: none"));
}

// The call is queued while handle @1 is current, then SetContex makes @2 before the UI thread runs
// it. Seeing @2 on the queued call shows that handles are read when the call runs, not when it is
// queued.
TEST_F(Bridge, AUiThreadCallQueuedBeforeASecondSetUpUsesTheNewHandles) {
  HostReply r = host.send(message("Probe", "QueueThenSetContex", "LuanchApp"));
  ASSERT_TRUE(r.ok());
  auto calls = r.events_of("hostcall");
  // SetContex itself writes two calls, "instance" and "setContext"; the queued LuanchApp comes
  // third.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["method"], "instance");
  EXPECT_EQ(calls[1]["method"], "setContext");
  EXPECT_EQ(calls[1]["object"], "com.kestrava.app.AndroidPlugin@2");
  EXPECT_EQ(calls[2]["method"], "LuanchApp");
  EXPECT_EQ(calls[2]["thread"], "ui");
  EXPECT_EQ(calls[2]["object"], "com.kestrava.app.AndroidPlugin@2");
  EXPECT_EQ(host.send(get_class("PackageManager", "_pluginInstance"))["value"], "com.kestrava.app.AndroidPlugin@2");
}

TEST_F(Bridge, ASynchronousFailureReachesItsCaller) {
  ASSERT_TRUE(host.send({{"cmd", "fail"}, {"method", "ChoosePhotos"}, {"error", "java.lang.RuntimeException: no picker"}}).ok());
  HostReply failed = host.send(message("Probe", "StaticWithActivity", "ChoosePhotos"));
  ASSERT_TRUE(failed.ok());
  auto calls = failed.events_of("hostcall");
  // A call that fails by request is still written, with its error in the event.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["error"], "java.lang.RuntimeException: no picker");
  // Compares the whole log, so a failure reported twice would be caught as well.
  EXPECT_EQ(failed.logs(), std::vector<std::string>{"LOG IS :-E1 : java.lang.RuntimeException: no picker"});

  // A null error takes the failure away again.
  ASSERT_TRUE(host.send({{"cmd", "fail"}, {"method", "ChoosePhotos"}, {"error", nullptr}}).ok());
  HostReply fine = host.send(message("Probe", "StaticWithActivity", "ChoosePhotos"));
  EXPECT_TRUE(fine.logs().empty());
  EXPECT_EQ(fine.events_of("hostcall").size(), 1u);
}

// The probe's try block has already ended when the queued call runs, so its catch can't see this
// error; the host's UI thread logs it instead.
TEST_F(Bridge, AUiThreadFailureStaysOnTheUiThread) {
  ASSERT_TRUE(host.send({{"cmd", "fail"}, {"method", "CreateVideo"}, {"error", "merge failed"}}).ok());
  HostReply r = host.send(message("Probe", "UiParamObj", "CreateVideo"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.has_log("E1 : "));
  EXPECT_TRUE(r.has_log("Exception on the host UI thread: merge failed"));
}

// A plain TEST, because the fixture's SetUp would run SetContex and fill the handles this test
// needs empty.
TEST(BridgeBeforeSetUp, CallsWithEmptyHandlesFailInTheCaller) {
  HostDriver host = probe_driver({"--platform", "android"});
  ASSERT_TRUE(host.send(frames(1)).ok());
  HostReply sync = host.send(message("Probe", "StaticWithActivity", "LoadVideo"));
  EXPECT_TRUE(sync.has_log("LOG IS :-E1 : java.lang.NullPointerException"));
  // Unlike a failure set with "fail", a call without handles stops before any event is written.
  EXPECT_TRUE(sync.events_of("hostcall").empty());
  // Queueing needs the activity: without it the request itself fails, in the caller.
  HostReply queued = host.send(message("Probe", "UiWithContext", "LuanchApp"));
  EXPECT_TRUE(queued.has_log("LOG IS :-E1 : "));
  EXPECT_TRUE(queued.events_of("hostcall").empty());
}

// Off Android the variant, target, thread and arguments must match the Android ones; only the
// delivery differs.
TEST(BridgeOffAndroid, EveryVariantIsWrittenUndeliveredAndTheTypedOneHasNoString) {
  HostDriver host = probe_driver({"--platform", "desktop"});
  ASSERT_TRUE(host.send(frames(1)).ok());
  ASSERT_TRUE(host.send(message("PackageManager", "SetContex")).ok());
  Json set_data = {{"cmd", "set"}, {"object", "Probe"}, {"component", "BridgeProbe"}, {"field", "data"}, {"value", "payload"}};
  ASSERT_TRUE(host.send(set_data).ok());
  set_data["field"] = "items";
  set_data["value"] = Json::array({"first", "second"});
  ASSERT_TRUE(host.send(set_data).ok());
  struct Case {
    const char* probe_op;
    const char* variant;
    const char* target;
    const char* thread;
    Json args;
  };
  const Json activity = "<activity>";
  const Json items = Json::array({"first", "second"});
  const Case cases[] = {
      {"StaticWithActivity", "CallStaticAndroidMethod", "static", "caller", Json::array({activity})},
      {"StaticWithContext", "CallStaticAndroidMethodWithContext", "static", "caller", Json::array({activity})},
      {"StaticWithData", "CallStaticAndroidMethod", "static", "caller", Json::array({"payload"})},
      {"StaticWithDataContext", "CallStaticAndroidMethodWithDataContext", "static", "caller", Json::array({activity, "payload"})},
      {"Typed", "CallStaticAndroidMethod<T>", "static", "caller", Json::array()},
      {"UiWithContext", "CallByRunOnUiThreadStaticWithContext", "static", "ui", Json::array({activity})},
      {"UiStatic", "CallByRunOnUiThreadStatic", "static", "ui", Json::array()},
      {"UiParamObj", "CallStaticAndroidMethodWithDataContextParamObj", "static", "ui", Json::array({activity, items})},
      {"Instance", "CallAndroidMethod", "instance", "caller", Json::array({activity})},
      {"InstanceWithoutContextData", "CallAndroidMethodWithoutContextData", "instance", "caller", Json::array({"first", "second"})},
      {"InstanceWithContextData", "CallAndroidMethodWithContextData", "instance", "caller", Json::array({activity, items})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe_op);
    HostReply r = host.send(message("Probe", c.probe_op, "LoadVideo"));
    ASSERT_TRUE(r.ok());
    // Nothing reaches a device (no plugin object); the call is still written, as data.
    auto calls = r.events_of("hostcall");
    ASSERT_EQ(calls.size(), 1u);
    // Compares the complete event, so an extra key such as "object" or "error" fails the test too.
    EXPECT_EQ(calls[0], Json({{"event", "hostcall"}, {"method", "LoadVideo"}, {"variant", c.variant}, {"target", c.target},
                              {"thread", c.thread}, {"args", c.args}, {"delivered", false}}));
  }
  HostReply typed = host.send(message("Probe", "Typed", "getDirectoryDCIM"));
  EXPECT_EQ(typed.logs(), std::vector<std::string>{"typed result: none"});
}

TEST(BridgeOnEveryPlatform, AUiThreadCallIsWrittenWhenTheHostUiThreadRunsIt) {
  for (const char* platform : {"android", "desktop"}) {
    SCOPED_TRACE(platform);
    HostDriver host = probe_driver({"--platform", platform});
    ASSERT_TRUE(host.send(frames(1)).ok());
    ASSERT_TRUE(host.send(message("PackageManager", "SetContex")).ok());
    HostReply r = host.send(message("Probe", "QueueThenCall", "CallTokenApi"));
    ASSERT_TRUE(r.ok()) << r.error();
    // Keeps only method and thread, which are the same on both platforms; other fields of the
    // event differ.
    std::vector<std::pair<std::string, std::string>> written;
    for (const Json& c : r.events_of("hostcall")) written.emplace_back(c["method"], c["thread"]);
    // The queued call comes after the synchronous call made after it.
    EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{{"LoadVideo", "caller"}, {"CallTokenApi", "ui"}}));
  }
}

// Uses the test scenes without the probe. The click runs the set-up in the first scene, and that
// bridge must outlive the change to "Second".
TEST(DuplicateBridge, ALaterBridgeIsDestroyedAtOnceAndTheFirstKeepsServing) {
  HostDriver host(test_scene_args({"--platform", "android"}));
  ASSERT_TRUE(host.send(frames(1)).ok());
  ASSERT_TRUE(host.send({{"cmd", "click"}, {"object", "SetupButton"}}).ok());
  ASSERT_TRUE(host.send({{"cmd", "load_scene"}, {"name", "Second"}}).ok());
  ASSERT_TRUE(host.send(frames(1)).ok());  // "Second" loads at the end of this frame

  // Read after exactly one frame of waiting for the load: a further frame would also remove the
  // second ShowToast and change the list.
  Json tree = host.send({{"cmd", "tree"}})["tree"];
  ASSERT_EQ(tree[0]["scene"], "Second");
  std::vector<std::string> in_second;
  for (const Json& o : tree[0]["objects"]) in_second.push_back(o["name"]);
  // The second bridge went the moment it was created; the second ShowToast waits for the end of its first frame.
  EXPECT_EQ(in_second, (std::vector<std::string>{"ShowToast", "LoggerHelper", "Marker"}));
  // Still @1: the later bridge neither took over nor made a new plugin object, and a message sent
  // by object name reaches the first bridge.
  EXPECT_EQ(host.send(get_class("PackageManager", "_pluginInstance"))["value"], kPlugin1);
  HostReply call = host.send(message("PackageManager", "CallStaticAndroidMethod", "LoadVideo"));
  ASSERT_EQ(call.events_of("hostcall").size(), 1u);
  EXPECT_EQ(call.events_of("hostcall")[0]["object"], kPlugin1);
}

}  // namespace
}  // namespace kestrava::testing
