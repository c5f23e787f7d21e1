// Host calls as values: an in-process host receives every host call of the core as a typed call,
// with its arguments and the thread it runs on, on Android and off it alike.
#include <gtest/gtest.h>

#include <thread>

#include "app/core_classes.h"
#include "engine/host_driver/host_session.h"
#include "platform/host_call.h"

namespace kestrava::testing {
namespace {

using Line = host_driver::HostSession::Line;
using host_call::Call;
using host_call::Target;
using host_call::Thread;

struct Received {
  Call call;
  std::thread::id on;
};

struct Session {
  explicit Session(application::Platform platform) {
    host_driver::HostOptions o;
    o.platform = platform;
    o.scenes_dir = KESTRAVA_HOST_SCENES;
    o.class_registrations = app::core_class_registrations();
    host_driver::TypedEvents typed;
    typed.host_call = [this](const Call& c) { calls.push_back({c, std::this_thread::get_id()}); };
    session = std::make_unique<host_driver::HostSession>(o, [this](const Line& l) { lines.push_back(l); }, typed);
  }
  Line message(const std::string& op, const std::string& arg) {
    return session->handle({{"cmd", "message"}, {"object", "PackageManager"}, {"op", op}, {"arg", arg}});
  }
  std::size_t hostcall_lines() const {
    std::size_t n = 0;
    for (const Line& l : lines) n += l.value("event", std::string()) == "hostcall";
    return n;
  }
  std::vector<Received> calls;
  std::vector<Line> lines;
  std::unique_ptr<host_driver::HostSession> session;
};

Call call(std::string method, std::string variant, Thread thread, std::vector<host_call::Arg> args, bool delivered) {
  Call c;
  c.method = std::move(method);
  c.variant = std::move(variant);
  c.target = Target::static_method;
  c.thread = thread;
  c.args = std::move(args);
  c.delivered = delivered;
  return c;
}

TEST(TypedHostCalls, EveryCallArrivesWithItsArgumentsAndThread) {
  const auto activity = host_call::object_arg("<activity>");
  struct Case {
    application::Platform platform;
    std::string op, method;
    Call expected;
  } cases[] = {
      // Android: the device gets the call, and the host side the same call as data; a UI-thread
      // call arrives when the host UI thread runs it, right after the message.
      {application::Platform::android, "CallStaticAndroidMethod", "LoadVideo",
       call("LoadVideo", "CallStaticAndroidMethod", Thread::caller, {activity}, true)},
      {application::Platform::android, "CallByRunOnUiThreadStatic", "CallTokenApi",
       call("CallTokenApi", "CallByRunOnUiThreadStatic", Thread::ui, {}, true)},
      {application::Platform::android, "CallByRunOnUiThreadStaticWithContext", "LuanchApp",
       call("LuanchApp", "CallByRunOnUiThreadStaticWithContext", Thread::ui, {activity}, true)},
      // Off Android nothing reaches a device; the host side still gets each call, at the same moment.
      {application::Platform::desktop, "CallStaticAndroidMethod", "LoadVideo",
       call("LoadVideo", "CallStaticAndroidMethod", Thread::caller, {activity}, false)},
      {application::Platform::desktop, "CallByRunOnUiThreadStatic", "CallTokenApi",
       call("CallTokenApi", "CallByRunOnUiThreadStatic", Thread::ui, {}, false)},
      {application::Platform::desktop, "CallAndroidMethod", "LoadVideo",
       [] {
         Call c = call("LoadVideo", "CallAndroidMethod", Thread::caller, {host_call::object_arg("<activity>")}, false);
         c.target = Target::instance_method;
         return c;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " " + c.method + (c.platform == application::Platform::android ? " on Android" : " off Android"));
    Session s(c.platform);
    ASSERT_EQ(s.session->handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);
    if (c.platform == application::Platform::android) {
      ASSERT_EQ(s.session->handle({{"cmd", "click"}, {"object", "SetupButton"}})["ok"], true);
    }
    s.calls.clear();
    s.lines.clear();
    ASSERT_EQ(s.message(c.op, c.method)["ok"], true);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].call, c.expected);
    // The simulated host UI thread runs inside the frame loop, on the session's thread.
    EXPECT_EQ(s.calls[0].on, std::this_thread::get_id());
    // Each call is also written as one hostcall line, on every platform.
    EXPECT_EQ(s.hostcall_lines(), 1u);
  }
}

TEST(TypedHostCalls, AFailedCallArrivesWithItsError) {
  Session s(application::Platform::android);
  ASSERT_EQ(s.session->handle({{"cmd", "frames"}, {"count", 1}})["ok"], true);
  ASSERT_EQ(s.session->handle({{"cmd", "click"}, {"object", "SetupButton"}})["ok"], true);
  ASSERT_EQ(s.session->handle({{"cmd", "fail"}, {"method", "LoadVideo"}, {"error", "no screen"}})["ok"], true);
  s.calls.clear();
  ASSERT_EQ(s.message("CallStaticAndroidMethod", "LoadVideo")["ok"], true);
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0].call.error, std::optional<std::string>("no screen"));
  EXPECT_TRUE(s.calls[0].call.delivered);
}

}  // namespace
}  // namespace kestrava::testing
