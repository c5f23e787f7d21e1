// The launch: permissions, the handshake with the host, the 2.5-second minimum, the move to the
// preview scene, and the desktop's direct road.
#include <gtest/gtest.h>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

// Drives the program's start through a host driver: each test starts its own session, sends JSON
// commands and reads the events that come back with the replies. The frames a command runs carry
// host calls, permission requests and logs in its reply, so a test must keep each reply it wants
// to inspect. The helper here runs to the preview scene and gives the number of frames taken, or
// -1 if 400 frames do not reach it, and can hand back the host calls made on the way. The Android
// tests play the host's part themselves by sending its answer as a message to an object in the
// scene.
int frames_until_preview(HostDriver& host, std::vector<Json>* calls = nullptr) {
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 400}});
  if (calls)
    for (auto& e : r.events_of("hostcall")) calls->push_back(e);
  return r.ok() ? r.reply["frames"].get<int>() : -1;
}

TEST(Launch, TheHostAnsweringEarlyStillWaitsTheFullTwoAndAHalfSeconds) {
  HostDriver host = app({"--platform", "android"});
  HostReply start = host.send(frames(1));
  auto calls = start.events_of("hostcall");
  std::vector<std::string> methods;
  for (auto& c : calls) methods.push_back(c["method"]);
  // The whole list is compared, so an extra, missing or reordered call fails; the method names
  // must match letter for letter.
  EXPECT_EQ(methods, (std::vector<std::string>{"instance", "setContext", "LuanchApp"}));
  EXPECT_EQ(calls.back()["thread"], "ui");
  EXPECT_EQ(calls.back()["args"], Json::array({"<activity>"}));
  ASSERT_EQ(start.events_of("permissions").size(), 1u);
  EXPECT_EQ(start.events_of("permissions")[0]["names"],
            Json::array({"android.permission.READ_MEDIA_IMAGES", "android.permission.READ_MEDIA_IMAGES",
                         "android.permission.RECORD_AUDIO"}));

  // The answer arrives after only one frame, so from here the minimum time alone holds the launch
  // back.
  HostReply answer = host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
  EXPECT_TRUE(answer.has_log("Received callback, Loading scene now... "));
  std::vector<Json> later;
  int n = frames_until_preview(host, &later);
  // 2.5 s at 30 fps is 75 frames after the handshake frame; the load happens at the end of that frame.
  EXPECT_EQ(1 + n, 76);
  // Just one host call falls in the wait, so an early answer does not bring a second handshake.
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0]["method"], "CallMain");
  EXPECT_EQ(later[0]["thread"], "ui");
  EXPECT_EQ(value_of(host, get_class("Scene", "index")), 1);
}

TEST(Launch, TheHostAnsweringLateMovesOnAtOnce) {
  HostDriver host = app({"--platform", "android"});
  // At 30 fps 200 frames are about 6.7 seconds, well past the minimum, so only the missing answer
  // can still hold the scene.
  host.send(frames(200));
  EXPECT_EQ(value_of(host, get_class("Scene", "name")), "Launch");  // no answer, no move
  host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
  EXPECT_EQ(frames_until_preview(host), 1);
}

TEST(Launch, OnTheDesktopTheLaunchGoesStraightOnWithoutHostCalls) {
  HostDriver host = app();
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 10}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.reply["frames"], 1);
  EXPECT_TRUE(r.events_of("hostcall").empty());
  // Permissions are asked for even here, though no host is called.
  EXPECT_EQ(r.events_of("permissions")[0]["names"][0], "android.permission.READ_EXTERNAL_STORAGE");
}

TEST(Launch, RefusedPermissionsAreAskedThreeTimesThenTheLaunchGoesOn) {
  HostDriver host = app({"--platform", "android"});
  // Results pair with the requested names by position: the middle one refused is the second
  // READ_MEDIA_IMAGES, which is why the log names that permission alone.
  Json denied = Json::array({"granted", "denied", "granted"});
  // Queued before the first frame, because the requests are made in it. Four answers are ready for
  // three expected requests, so a fourth request would also be refused and show up in the count.
  ASSERT_TRUE(host.send({{"cmd", "permissions"}, {"results", Json::array({denied, denied, denied, denied})}}).ok());
  HostReply r = host.send(frames(1));
  EXPECT_EQ(r.events_of("permissions").size(), 3u);
  EXPECT_TRUE(r.has_log("Permissions still refused after 3 requests (android.permission.READ_MEDIA_IMAGES); going on without them"));
  EXPECT_EQ(r.events_of("hostcall").back()["method"], "LuanchApp");
}

TEST(Launch, TheLaunchSceneShowsTheVersionAndMarksItsSettings) {
  HostDriver host = app({"--platform", "android", "--app-version", "2.4.1"});
  host.send(frames(1));
  EXPECT_EQ(value_of(host, get("Canvas/Version", "Text", "text")), "2.4.1");
  Json settings = host.send({{"cmd", "settings"}}).reply["settings"];
  // The value types count as well as the values: IsLibLoaded is the string "1", while its
  // neighbours are numbers.
  EXPECT_EQ(settings["IsRemoveWatermark"], 0);
  EXPECT_EQ(settings["IsLibLoaded"], "1");
  EXPECT_EQ(settings["AllPermissionAllowe"], 1);
}

TEST(Launch, TheDialogsOfTheLaunchScene) {
  HostDriver host = app({"--platform", "android", "--app-id", "com.example.video"});
  host.send(frames(1));
  HostReply r = host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "ShowNoInternetDialog"}});
  EXPECT_TRUE(r.has_log("Calling No internet Dialog.!"));
  EXPECT_EQ(value_of(host, get_object("Canvas/NoConnection", "active")), true);
  // Retry both hides the dialog and calls the host again; the reply to the click itself carries
  // that call, with no frame run in between.
  r = host.send({{"cmd", "click"}, {"object", "Canvas/NoConnection/Retry"}});
  EXPECT_EQ(value_of(host, get_object("Canvas/NoConnection", "active")), false);
  auto calls = r.events_of("hostcall");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["method"], "LuanchApp");
  EXPECT_EQ(calls[0]["args"], Json::array());  // the retry sends the handshake without the activity

  host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "ShowUpdateAvailableDialog"}});
  r = host.send({{"cmd", "click"}, {"object", "Canvas/Update/UpdateNow"}});
  ASSERT_EQ(r.events_of("open_url").size(), 1u);
  // The store address ends in the id given by --app-id at the start.
  EXPECT_EQ(r.events_of("open_url")[0]["url"], "https://play.google.com/store/apps/details?id=com.example.video");
  r = host.send({{"cmd", "click"}, {"object", "Canvas/Update/Later"}});
  EXPECT_EQ(value_of(host, get_object("Canvas/Update", "active")), false);
  // Later does not repeat the handshake as Retry does; its first host call is a different one.
  EXPECT_EQ(r.events_of("hostcall")[0]["method"], "CallTokenApi");
}

}  // namespace
}  // namespace kestrava::testing
