// The host session in process (the C++ host interface), and the pieces clearer to test directly:
// the permission requester, web addresses and quitting, toasts queued in one frame, the app
// settings record and the float text of PrintLog.
#include <gtest/gtest.h>

#include "app/core_classes.h"
#include "common/number_text.h"

#include <cmath>
#include <limits>

#include "engine/android/android_side.h"
#include "engine/host_driver/host_session.h"
#include "host/app_manager.h"
#include "host/logger_helper.h"
#include "host/show_toast.h"
#include "platform/android_bridge.h"
#include "platform/app.h"
#include "tests/support/core_session.h"

namespace kestrava::testing {
namespace {

using Line = host_driver::HostSession::Line;

// Host sessions run inside the test process and are checked from two sides: the reply a command
// returns and the lines the session hands to its callback. The fixture gathers those lines in the
// order they arrive, and the tests filter, count or clear them. Each session is a local of its
// test, so it ends before the fixture's lines do and leaves room for the next one. Some tests call
// the application functions directly while a session is open. The last two tests need no session.
class InProcess : public ::testing::Test {
 protected:
  // The callback captures the fixture, so the returned session must not outlive it. Lines keep
  // arriving through it during every later call on the session.
  std::unique_ptr<host_driver::HostSession> open(application::Platform platform) {
    host_driver::HostOptions o;
    o.platform = platform;
    o.scenes_dir = KESTRAVA_HOST_SCENES;
    return open_core_session(o, [this](const Line& l) { lines.push_back(l); });
  }
  // Copies the matching lines in order of arrival. A line with no "event" member, such as the
  // reply to handle_line, reads as an empty kind and is left out.
  std::vector<Line> events_of(const std::string& kind) const {
    std::vector<Line> out;
    for (const Line& l : lines)
      if (l.value("event", std::string()) == kind) out.push_back(l);
    return out;
  }
  std::vector<Line> lines;
};

TEST_F(InProcess, CommandsAndEventsGoThroughTheCppInterface) {
  auto session = open(application::Platform::android);
  session->handle_line(R"({"id":1,"cmd":"frames","count":1})");
  ASSERT_FALSE(lines.empty());
  // handle_line takes text and sends its reply through the line callback, after the frame's own
  // events, so the reply is the last line and repeats the command's id. The handle calls below
  // take parsed JSON and return the reply instead.
  EXPECT_EQ(lines.back(), Line({{"id", 1}, {"ok", true}, {"frame", 1}}));
  EXPECT_EQ(events_of("scene").size(), 1u);
  Line reply = session->handle({{"cmd", "get"}, {"class", "Scene"}, {"field", "name"}});
  EXPECT_EQ(reply["value"], "Launch");
  // An array is valid JSON but no command; it gets a failing reply, not an exception.
  EXPECT_EQ(session->handle(Line::parse("[]"))["ok"], false);
}

// An in-process host may hand over bytes that are not UTF-8; a reply quoting them shows U+FFFD
// instead of failing on its own text.
TEST_F(InProcess, RepliesQuotingBytesThatAreNotUtf8StayReadable) {
  auto session = open(application::Platform::desktop);
  // The byte ff never occurs in UTF-8, c3 opens a two-byte sequence that is cut short, and c0 af
  // is an overlong form. The first two become one U+FFFD each (ef bf bd), the last becomes two,
  // one for each byte.
  struct Case {
    Line command;
    std::string error;
  } cases[] = {
      {{{"cmd", "frames"}, {"count", "\xff"}}, "\"count\" must be an integer, got \"\xEF\xBF\xBD\""},
      {{{"cmd", "set_setting"}, {"key", "k"}, {"value", Line::array({"a\xc3"})}},
       "a setting is an integer, a float or a string, got [\"a\xEF\xBF\xBD\"]"},
      {{{"cmd", "frames"}, {"count", 1}, {"dt", "\xc0\xaf"}},
       "\"dt\" must be a number of seconds above 0 and at most 10, got \"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    Line reply = session->handle(c.command);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], c.error);
  }
}

TEST_F(InProcess, OnlyOneSessionAtATime) {
  auto session = open(application::Platform::desktop);
  // The first session is still held by the local above, so opening the second throws.
  EXPECT_THROW(open(application::Platform::desktop), std::runtime_error);
}

TEST_F(InProcess, PermissionAnswersAreUsedInOrderThenEverythingIsGranted) {
  using R = application::PermissionResult;
  auto session = open(application::Platform::android);
  // One inner list answers one request call, and its entries answer that call's names by position.
  Line cmd = {{"cmd", "permissions"}, {"results", Line::array({Line::array({"denied", "granted", "ask_again"}), Line::array({"granted"})})}};
  ASSERT_EQ(session->handle(cmd)["ok"], true);
  const std::vector<std::string> names = {"android.permission.READ_MEDIA_IMAGES", "android.permission.READ_MEDIA_IMAGES",
                                          "android.permission.RECORD_AUDIO"};
  // The same name is asked for twice and gets "denied", then "granted", so an answer belongs to a
  // place in the list and not to a permission.
  EXPECT_EQ(application::request_permissions(names), (std::vector<R>{R::denied, R::granted, R::ask_again}));
  EXPECT_EQ(application::request_permissions(names), (std::vector<R>{R::granted, R::granted, R::granted}));  // short list
  EXPECT_EQ(application::request_permissions(names), (std::vector<R>{R::granted, R::granted, R::granted}));  // used up
  auto asked = events_of("permissions");
  // The call that found no answers left is reported as well.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0]["names"], Line(names));
}

TEST_F(InProcess, OffAndroidEveryPermissionIsGranted) {
  using R = application::PermissionResult;
  auto session = open(application::Platform::desktop);
  ASSERT_EQ(session->handle({{"cmd", "permissions"}, {"results", Line::array({Line::array({"denied"})})}})["ok"], true);
  // The command with the denial was accepted, yet it has no effect on the desktop platform.
  EXPECT_EQ(application::request_permissions({"android.permission.RECORD_AUDIO"}), std::vector<R>{R::granted});
}

TEST_F(InProcess, WebAddressesAndQuittingAreEvents) {
  auto session = open(application::Platform::desktop);
  application::open_url("https://play.example/store/apps/details?id=com.kestrava.app");
  application::quit();
  // No frame has run, so the two calls account for every line: each is reported at once, and
  // opening the session wrote nothing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Line({{"event", "open_url"}, {"url", "https://play.example/store/apps/details?id=com.kestrava.app"}}));
  EXPECT_EQ(lines[1], Line({{"event", "quit"}}));
}

TEST_F(InProcess, TwoToastsInOneFrameBothShowTheLaterText) {
  auto session = open(application::Platform::android);
  // The first frame sets up the scene, which supplies the ShowToast instance read next.
  session->handle({{"cmd", "frames"}, {"count", 1}});
  ShowToast* toast = ShowToast::instance.get();
  ASSERT_NE(toast, nullptr);
  toast->showToastOnUiThread("first");
  // Both calls only queue a task. This later text is in place before either task runs, so both
  // tasks show it.
  toast->showToastOnUiThread("second");
  EXPECT_TRUE(events_of("toast").empty());  // queued, not yet run
  // The queue is run by hand here, without a frame, and the result is the number of tasks that
  // ran.
  EXPECT_EQ(engine::android_side::run_ui_thread(), 2);
  auto shown = events_of("toast");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["text"], "second");
  EXPECT_EQ(shown[1]["text"], "second");
}

TEST_F(InProcess, UiThreadCallsQueuedInAFrameRunAtItsEnd) {
  auto session = open(application::Platform::android);
  session->handle({{"cmd", "frames"}, {"count", 1}});
  session->handle({{"cmd", "message"}, {"object", "PackageManager"}, {"op", "SetContex"}});
  ShowToast::instance->showToastOnUiThread("at the end of the frame");
  EXPECT_TRUE(events_of("toast").empty());
  // Here the frame itself runs the queued call; the test never calls run_ui_thread.
  session->handle({{"cmd", "frames"}, {"count", 1}});
  ASSERT_EQ(events_of("toast").size(), 1u);
}

TEST_F(InProcess, OptionsReachWhatTheApplicationReports) {
  // The options arrive as command-line words: "480x854" splits into width 480 and height 854, and
  // "--log-enabled" takes no value.
  host_driver::HostOptions o = host_driver::parse_host_options(
      {"--platform", "android", "--app-id", "com.example.maker", "--app-version", "2.3 (41)", "--screen", "480x854",
       "--sdk-int", "30", "--scenes", KESTRAVA_HOST_SCENES, "--log-enabled"});
  // The session gets its options in the constructor, so the class registrations have to be added
  // before it is built.
  o.class_registrations = app::core_class_registrations();
  host_driver::HostSession session(o, [this](const Line& l) { lines.push_back(l); });
  EXPECT_TRUE(application::is_android());
  EXPECT_EQ(application::identifier(), "com.example.maker");
  EXPECT_EQ(application::version(), "2.3 (41)");
  EXPECT_EQ(screen::width(), 480);
  EXPECT_EQ(screen::height(), 854);
  EXPECT_EQ(application::settings_record("APPMANAGER")["isLogEnabled"], true);
  EXPECT_EQ(application::settings_record("APPMANAGER")["GoogleInterId"], "test-inter");
  // The number is read through the bridge as a static field of the version class, which shows that
  // the option reaches callers on that path too.
  android::Handle version = android::find_class(android::names::kBuildVersionClass);
  EXPECT_EQ(android::as_int(android::get_static(version, android::names::kSdkInt)), 30);
}

TEST_F(InProcess, AFailingHostMessageIsLoggedAndTheSessionGoesOn) {
  auto session = open(application::Platform::android);
  session->handle({{"cmd", "frames"}, {"count", 1}});
  // Sets up the failure that SetContex runs into below: its call to the method "instance" ends
  // with this error.
  session->handle({{"cmd", "fail"}, {"method", "instance"}, {"error", "java.lang.LinkageError: boom"}});
  // Drops the lines of the first frame, so that the log count below covers the message alone.
  lines.clear();
  Line reply = session->handle({{"cmd", "message"}, {"object", "PackageManager"}, {"op", "SetContex"}});
  // The reply is still ok, because the message was delivered; the operation's failure shows up
  // only as a log line.
  EXPECT_EQ(reply["ok"], true);
  auto logs = events_of("log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0]["text"], "Host message SetContex to PackageManager failed: java.lang.LinkageError: boom");
  // The count goes from 1 to 2, so the failed message neither ended the session nor used up a
  // frame.
  EXPECT_EQ(session->handle({{"cmd", "frames"}, {"count", 1}})["frame"], 2);
}

TEST(AppSettingsRecord, ReadsKnownMembersAndRejectsOthers) {
  APPMANAGER r;
  from_json(Json{{"isLogEnabled", true}, {"testGoogleDeviceId", {"a", "b"}}}, r);
  EXPECT_TRUE(r.isLogEnabled);
  EXPECT_EQ(r.testGoogleDeviceId, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(r.isTestsAd);  // missing members keep their defaults
  // The name lacks one letter. An unknown member throws instead of being skipped, so a misspelt
  // setting does not pass unnoticed.
  EXPECT_THROW(from_json(Json{{"isLogEnabld", true}}, r), FieldError);
  EXPECT_THROW(from_json(Json{{"isLogEnabled", "yes"}}, r), FieldError);
  EXPECT_THROW(from_json(Json::array(), r), FieldError);
  // Writing the record gives eleven members although only two were supplied above. Adding or
  // removing a member changes this number.
  Json back = r;
  EXPECT_EQ(back.size(), 11u);
}

TEST(PrintLogText, FloatsUseTheShortestTextThatReadsBack) {
  // 0.1f is not exactly 0.1, but "0.1" is enough to read the same float back, while a third needs
  // eight digits. Whole values have no decimal point, and large ones may take the exponent form.
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"}, {1.0f, "1"}, {-2.5f, "-2.5"}, {1.0f / 3.0f, "0.33333334"}, {1e10f, "1e+10"},
      {std::numeric_limits<float>::infinity(), "inf"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(float_text(value), text) << value;
}

}  // namespace
}  // namespace kestrava::testing
