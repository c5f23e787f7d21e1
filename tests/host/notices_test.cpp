// Notices and logging through `kestrava host`: the error sink, the gated log, toasts, the clipboard,
// the in-app log viewer and the one-instance rules of ShowToast and LoggerHelper.
#include <gtest/gtest.h>

#include "tests/host/host_test_support.h"

namespace kestrava::testing {
namespace {

// The tests start `kestrava host` through HostDriver and check the log, toast and clipboard events
// that come back with the reply to a command. Frames are run first, because the scene's objects do
// not exist before that. Tests that print numbers use the probe build and its Probe object; the
// others use the ordinary test scenes, with the platform or logging chosen by option. A later
// command sees what earlier ones left behind, so the order within a test matters.
TEST(Logging, PrintLogIsGatedAndTheErrorSinkIsNot) {
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled ? "logging on" : "logging off");
    // The logging setting is fixed when the host starts, so each round needs a host of its own.
    HostDriver host = probe_driver({"--log-enabled", enabled ? "true" : "false"});
    ASSERT_TRUE(host.send(frames(1)).ok());
    HostReply text = host.send(message("LoggerHelper", "PrintLog", "Video path is : /x.mp4"));
    HostReply number = host.send(message("Probe", "PrintInt", "-42"));
    HostReply sink = host.send(message("ShowToast", "ToAndroidClipBoard", "Time : 0:12"));
    // ToAndroidClipBoard writes its argument to the error sink behind the prefix "LOG IS :-". It
    // is checked outside the branch because it must appear in both rounds.
    EXPECT_EQ(sink.logs(), std::vector<std::string>{"LOG IS :-Time : 0:12"});
    if (enabled) {
      EXPECT_EQ(text.logs(), std::vector<std::string>{"Video path is : /x.mp4"});
      EXPECT_EQ(number.logs(), std::vector<std::string>{"-42"});
    } else {
      EXPECT_TRUE(text.logs().empty());
      EXPECT_TRUE(number.logs().empty());
    }
  }
}

TEST(Logging, FloatsPrintInTheirDefaultDecimalText) {
  HostDriver host = probe_driver({"--log-enabled", "true"});
  ASSERT_TRUE(host.send(frames(1)).ok());
  // The number travels as text, becomes a float in the probe and is printed again. 59.6 has no
  // exact float, so a print with more digits than needed would show here.
  const std::pair<const char*, const char*> cases[] = {
      {"0.1", "0.1"}, {"2.5", "2.5"}, {"3", "3"}, {"-0.75", "-0.75"}, {"59.6", "59.6"}, {"1e10", "1e+10"},
  };
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(host.send(message("Probe", "PrintFloat", in)).logs(), std::vector<std::string>{out});
  }
}

TEST(Logging, TheLogViewerIsCreatedHiddenOnlyWhenLoggingIsOn) {
  {
    // The block ends this host before the one with logging on is started.
    HostDriver off(test_scene_args({"--log-enabled", "false"}));
    ASSERT_TRUE(off.send(frames(2)).ok());
    // Only the inactive template exists: a bare name finds active objects only.
    EXPECT_FALSE(off.send({{"cmd", "get"}, {"object", "LogViewerTemplate"}, {"field", "active"}}).ok());
  }
  HostDriver on(test_scene_args({"--log-enabled", "true"}));
  ASSERT_TRUE(on.send(frames(2)).ok());
  // The template is inactive, so the bare name finds the active copy. Its object is active while
  // `show` is false: hidden means not drawn open, not switched off.
  EXPECT_EQ(on.send(get_field("LogViewerTemplate", "LogViewer", "show"))["value"], false);
  EXPECT_EQ(on.send({{"cmd", "get"}, {"object", "LogViewerTemplate"}, {"field", "activeInHierarchy"}})["value"], true);
  Json tree = on.send({{"cmd", "tree"}})["tree"];
  int viewers = 0;
  // The tree lists inactive objects too, so the template is counted with its copy; the comparison
  // adds 0 or 1.
  for (const Json& o : tree[0]["objects"]) viewers += o["name"] == "LogViewerTemplate";
  EXPECT_EQ(viewers, 2);  // the template and one copy, however many frames run
  ASSERT_TRUE(on.send(frames(3)).ok());
  tree = on.send({{"cmd", "tree"}})["tree"];
  viewers = 0;
  for (const Json& o : tree[0]["objects"]) viewers += o["name"] == "LogViewerTemplate";
  EXPECT_EQ(viewers, 2);
}

TEST(Toasts, ButtonsAndMessagesShowToastsOnAndroidOnly) {
  HostDriver host(test_scene_args({"--platform", "android"}));
  ASSERT_TRUE(host.send(frames(1)).ok());
  // Host objects cannot be sent as JSON, so they read back as a marker text; off Android the same
  // field is null.
  EXPECT_EQ(host.send(get_field("ShowToast", "ShowToast", "currentActivity"))["value"], "<activity>");
  EXPECT_EQ(host.send(get_field("ShowToast", "ShowToast", "context"))["value"], "<context>");
  HostReply click = host.send({{"cmd", "click"}, {"object", "ToastButton"}});
  // The toast belongs to the click's own reply: the queued UI-thread call ran without another
  // frame being asked for.
  ASSERT_EQ(click.events_of("toast").size(), 1u);
  EXPECT_EQ(click.events_of("toast")[0]["text"], "Hello from a button");
  EXPECT_TRUE(click.events_of("hostcall").empty());  // toasts are the Android side's, not host methods

  // LoggerHelper has its own way to show a toast, which must give the same kind of event.
  HostReply logger_toast = host.send(message("LoggerHelper", "_ShowAndroidToastMessage", "Saved"));
  ASSERT_EQ(logger_toast.events_of("toast").size(), 1u);
  EXPECT_EQ(logger_toast.events_of("toast")[0]["text"], "Saved");
}

TEST(Toasts, TheClipboardGetsTheInputThenAToastShowsIt) {
  HostDriver host(test_scene_args({"--platform", "android"}));
  ASSERT_TRUE(host.send(frames(1)).ok());
  // toClipBoardOnUiThread takes no argument and copies the `input` field, so the field is set
  // beforehand.
  ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", "ShowToast"}, {"component", "ShowToast"}, {"field", "input"},
                         {"value", "copy me"}})
                  .ok());
  HostReply r = host.send(message("ShowToast", "toClipBoardOnUiThread"));
  // Exactly two events, clipboard before toast; the assertion also guards the indexes below.
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0], Json({{"event", "clipboard"}, {"text", "copy me"}}));
  EXPECT_EQ(r.events[1], Json({{"event", "toast"}, {"text", "copy me"}}));
}

TEST(Toasts, OffAndroidNothingIsShown) {
  HostDriver host(test_scene_args({"--platform", "desktop"}));
  ASSERT_TRUE(host.send(frames(1)).ok());
  EXPECT_EQ(host.send(get_field("ShowToast", "ShowToast", "currentActivity"))["value"], nullptr);
  // The whole event list must be empty, so neither a toast nor a log line is written.
  EXPECT_TRUE(host.send(message("ShowToast", "showToastOnUiThread", "Hi")).events.empty());
  EXPECT_TRUE(host.send(message("ShowToast", "toClipBoardOnUiThread")).events.empty());
  EXPECT_TRUE(host.send(message("LoggerHelper", "_ShowAndroidToastMessage", "Hi")).events.empty());
}

TEST(OneInstance, ASecondShowToastGoesAtTheEndOfItsFirstFrameAndASecondLoggerHelperStays) {
  HostDriver host(test_scene_args());
  ASSERT_TRUE(host.send(frames(1)).ok());
  // Both scenes have an object named ShowToast; this value marks the first one so that it can be
  // recognised later.
  ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", "ShowToast"}, {"component", "ShowToast"}, {"field", "userFileName"},
                         {"value", "first"}})
                  .ok());
  // The command only requests the load. Launch stays active until the end of the next frame.
  ASSERT_TRUE(host.send({{"cmd", "load_scene"}, {"name", "Second"}}).ok());
  ASSERT_TRUE(host.send(frames(1)).ok());  // loads "Second" at its end
  auto names_in_active = [&] {
    std::vector<std::string> names;
    HostReply tree = host.send({{"cmd", "tree"}});
    // Index 0 is the active scene. The first ShowToast and LoggerHelper survive the load and are
    // listed under index 1, so the names here belong to the second scene's own objects.
    for (const Json& o : tree["tree"][0]["objects"]) names.push_back(o["name"]);
    return names;
  };
  EXPECT_EQ(names_in_active(), (std::vector<std::string>{"ShowToast", "LoggerHelper", "Marker"}));
  ASSERT_TRUE(host.send(frames(1)).ok());  // the second ShowToast's first frame
  EXPECT_EQ(names_in_active(), (std::vector<std::string>{"LoggerHelper", "Marker"}));
  // One ShowToast is left, and the mark shows that it is the one from the first scene.
  EXPECT_EQ(host.send(get_field("ShowToast", "ShowToast", "userFileName"))["value"], "first");
  // The value is just the object's name, and both LoggerHelpers share it, so this does not tell
  // which of them is the instance.
  EXPECT_EQ(host.send(get_class("LoggerHelper", "instance"))["value"], "LoggerHelper");
  Json tree = host.send({{"cmd", "tree"}})["tree"];
  ASSERT_EQ(tree[1]["scene"], "survivors");
  int survivors_logging = 0;
  for (const Json& o : tree[1]["objects"]) survivors_logging += o["name"] == "LoggerHelper";
  // One LoggerHelper survives here and another is in the active scene: unlike ShowToast, the
  // second one is not removed.
  EXPECT_EQ(survivors_logging, 1);
}

}  // namespace
}  // namespace kestrava::testing
