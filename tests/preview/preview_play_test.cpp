// The preview as it plays: its end freezing it, replay, the back key, and the theme's texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

TEST(PreviewPlay, ACardThemeFreezesAtItsEndAndReplayPlaysItAgain) {
  HostDriver host = app();
  reach_preview(host);
  host.send(load_theme(description(kCard)));
  // The card theme's timeline ends after 12 seconds with its end-of-theme event.
  HostReply end = host.run_until({{"cmd", "run_until"}, {"log", "Stopping..."}, {"max_frames", 500}});
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(value_of(host, get_class("Time", "timeScale")), 0.0);
  EXPECT_EQ(value_of(host, get_object("Canvas/ReplayPanel", "active")), true);
  host.send(frames(30));
  EXPECT_EQ(value_of(host, get_class("Time", "timeScale")), 0.0);  // frozen

  std::string before = value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview"));
  HostReply r = host.send({{"cmd", "click"}, {"object", "Canvas/ReplayPanel/ReplayButton"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(value_of(host, get_class("Time", "timeScale")), 1.0);
  EXPECT_EQ(value_of(host, get_object("Canvas/ReplayPanel", "active")), false);
  host.send(frames(1));
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), before);
  // A fresh copy: its timeline plays from the start, so the end is 12 seconds away again.
  HostReply again = host.run_until({{"cmd", "run_until"}, {"log", "Stopping..."}, {"max_frames", 500}});
  ASSERT_TRUE(again.ok());
  EXPECT_GE(again.reply["frames"].get<int>(), 355);
  EXPECT_LE(again.reply["frames"].get<int>(), 362);
}

// On Android: the card theme's preview, its first 20 frames played.
void open_card_preview(HostDriver& host) {
  host.send(frames(1));
  host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
  if (!host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 200}}).ok())
    throw std::runtime_error("the preview scene did not load");
  host.send(frames(1));
  host.send(load_theme(description(kCard)));
  host.send(frames(20));
}

TEST(PreviewPlay, TheBackKeyLeavesForTheThemeStore) {
  HostDriver host = app({"--platform", "android"});
  open_card_preview(host);
  host.send({{"cmd", "set"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"}, {"field", "isImageSelect"}, {"value", true}});
  host.send({{"cmd", "key"}, {"key", "back"}});
  HostReply r = host.send(frames(1));
  std::vector<std::string> methods;
  for (auto& c : r.events_of("hostcall")) methods.push_back(c["method"]);
  std::sort(methods.begin(), methods.end());  // the two answers' order within the frame is not fixed
  EXPECT_EQ(methods, (std::vector<std::string>{"CallMain", "GoToDownloadThemeFromPreview"}));
  EXPECT_EQ(value_of(host, get_object("Canvas/ReturnToMainScene", "active")), true);
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isImageSelect")), false);
  EXPECT_TRUE(host.send(frames(1)).events_of("hostcall").empty());  // once per key press
}

TEST(PreviewPlay, AFailingStoreCallIsLoggedAndTheUserStillLeaves) {
  HostDriver host = app({"--platform", "android"});
  open_card_preview(host);
  ASSERT_TRUE(host.send({{"cmd", "fail"}, {"method", "GoToDownloadThemeFromPreview"}, {"error", "no store"}}).ok());
  host.send({{"cmd", "key"}, {"key", "back"}});
  HostReply r = host.send(frames(1));
  EXPECT_TRUE(r.has_log("GoToDownloadTheme ended early: no store"));
  EXPECT_FALSE(r.has_log("failed")) << "caught in the step, not by the engine";
  EXPECT_EQ(value_of(host, get_object("Canvas/ReturnToMainScene", "active")), true);
}

TEST(PreviewPlay, TextsShowTodaysDayAndTheMonthName) {
  struct Case {
    const char* now;
    const char* day;
    const char* month;
  };
  // The preview controller's table has "November" without the loops' trailing blank.
  for (Case c : {Case{"2022-03-05T14:07:09.042", "5", "March"}, Case{"2023-11-30T23:59:58.000", "30", "November"}}) {
    SCOPED_TRACE(c.now);
    HostDriver host(std::vector<std::string>{"--scenes", std::string(KESTRAVA_SOURCE_DIR) + "/scenes", "--now", c.now});
    reach_preview(host);
    host.send(load_theme(description(kText)));
    host.send(frames(20));
    EXPECT_EQ(value_of(host, get("Canvas/TextTheme/Stage/Inner/Day", "Text", "text")), c.day);
    EXPECT_EQ(value_of(host, get("Canvas/TextTheme/Stage/Inner/Month", "Text", "text")), c.month);
    Json record = value_of(host, get_class("ThemePrepare", "data"));
    EXPECT_EQ(record, (Json{{"Bdate", c.day}, {"Bmonth", c.month}, {"data", Json::array()}}));
    // With no name lines the theme keeps its own texts and the display name is "MyVideo".
    EXPECT_EQ(value_of(host, get("Canvas/TextTheme/Stage/Inner/Line1", "Text", "text")), "Congratulations");
    EXPECT_EQ(value_of(host, get("ShowToast", "ShowToast", "userFileName")), "MyVideo");
  }
}

TEST(PreviewPlay, ExportWithoutTheRenderingSceneStaysInThePreview) {
  // The app's scenes less the rendering scene.
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "kestrava-no-render-XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const fs::path scenes = std::string(KESTRAVA_SOURCE_DIR) + "/scenes";
  for (const char* f : {"launch.json", "preview.json", "app-settings.json"}) fs::copy_file(scenes / f, fs::path(folder) / f);
  std::ofstream(fs::path(folder) / "scene-list.json") << R"({"scenes": ["launch.json", "preview.json"]})";
  HostDriver host({"--scenes", folder, "--now", kNow});
  reach_preview(host);
  host.send(load_theme(description(kCard)));
  host.send(frames(20));
  HostReply r = host.send({{"cmd", "click"}, {"object", "Canvas/Toolbar/Export"}});
  host.send(frames(2));
  EXPECT_EQ(value_of(host, get_class("Scene", "name")), "Preview");
  EXPECT_TRUE(r.has_log("exScene \"CardSlideScene\" is not in the scene list"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

TEST(PreviewPlay, TheThemeSongPlays) {
  // On Android the music manager plays the theme's song file; on the desktop it plays its own
  // configured song, the theme's song file when none is configured, and when the configured one
  // cannot be decoded the card theme's own song player takes over.
  struct Case {
    const char* platform;
    const char* desktop_song;  // the music manager's `musicPath`
    bool external;
  };
  for (Case c : {Case{"android", "", true}, Case{"desktop", "", true},
                 Case{"desktop", "/nonexistent/kestrava-song.mp3", false}}) {
    SCOPED_TRACE(std::string(c.platform) + " [" + c.desktop_song + "]");
    HostDriver host = app({"--platform", c.platform});
    host.send(frames(1));
    if (std::string(c.platform) == "android")
      host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
    ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 200}}).ok());
    host.send(frames(1));
    ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", "MusicManager"}, {"component", "MusicManager"},
                           {"field", "musicPath"}, {"value", c.desktop_song}}).ok());
    host.send(load_theme(description(kCard)));
    HostReply r = host.send(frames(30));
    EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isExternalAudio")), c.external);
    EXPECT_EQ(r.has_log("LOG IS :-LoadMusic EX"), !c.external);
    const char* player = c.external ? "MusicManager" : "Canvas/CardTheme";
    EXPECT_NE(value_of(host, get(player, "AudioSource", "clip")), nullptr);
    double t0 = value_of(host, get(player, "AudioSource", "time")).get<double>();
    host.send(frames(30));
    EXPECT_NEAR(value_of(host, get(player, "AudioSource", "time")).get<double>() - t0, 1.0, 0.05);
  }
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

TEST(PreviewPlay, ReplayRestartsEachSampleThemesAnimators) {
  for (const SampleTheme& theme : {kSlideshow, kCard, kText}) {
    SCOPED_TRACE(theme.folder);
    HostDriver host = app({"--log-enabled", "true"});
    reach_preview(host);
    host.send(load_theme(description(theme)));
    host.send(frames(20));
    HostReply r = host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "replayTheme"}});
    HostReply after = host.send(frames(2));
    EXPECT_FALSE(r.has_log("Found an error")) << r.logs().size();
    EXPECT_FALSE(r.has_log("LOG IS :-"));
    EXPECT_FALSE(after.has_log("LOG IS :-Load Music Error"));
  }
}

}  // namespace
}  // namespace kestrava::testing
