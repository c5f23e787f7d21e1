// The render learns where the finished video is from the host call "videoComplete", as a value:
// with the core's log switched off (no "Video path is : " line at all) the path still arrives, and
// it names the file the core moved into the video folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "app/core_classes.h"
#include "app/render_driver.h"
#include "tests/recorder/media_probe.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;
using Line = host_driver::HostSession::Line;

TEST(RenderVideoPath, ComesFromVideoCompleteWithTheLogOff) {
  TempFolder data, videos;
  host_driver::HostOptions o;
  o.platform = application::Platform::desktop;
  o.data_dir = data.path();
  o.videos_dir = videos.path();
  o.log_enabled = false;
  o.class_registrations = app::core_class_registrations();
  app::Watch watch;
  std::vector<std::string> logs;
  host_driver::HostSession session(
      o,
      [&](const Line& e) {
        if (e.value("event", std::string()) == "log") logs.push_back(e.value("text", std::string()));
        app::take_event(watch, e);
      },
      app::typed_events(watch));
  app::Progress progress(true);
  std::atomic<bool> interrupted = false;
  app::Driver d(session, watch, progress, interrupted);

  d.must({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}}, "starting the app");
  d.frames(1);
  const Line theme = {{"bundlePath", std::string(KESTRAVA_THEMES_DIR) + "/text.pkg"}, {"prefabName", "TextTheme"},
                      {"imagesPath", ""}, {"musicPath", std::string(KESTRAVA_SOURCE_DIR) + "/themes/text/audio/song.mp3"}};
  d.message("ThemeController", "LoadDownloadTheme", theme.dump(), "loading the theme");
  app::settle(d, "loading the theme");
  ASSERT_FALSE(watch.load_failure) << *watch.load_failure;
  d.must({{"cmd", "call"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"}, {"op", "Export"}}, "exporting");
  ASSERT_TRUE(d.run_until([&] { return watch.video.has_value(); }, 30 * 60));

  for (const std::string& l : logs) EXPECT_EQ(l.find("Video path is : "), std::string::npos) << l;
  EXPECT_EQ(fs::path(*watch.video).parent_path(), fs::path(videos.path()));
  std::error_code ec;
  EXPECT_TRUE(fs::is_regular_file(*watch.video, ec));
  EXPECT_GT(fs::file_size(*watch.video, ec), 0u);
}

// A theme that does not load is known by its reason as a value, not by the "error" line.
TEST(RenderVideoPath, AThemeThatDoesNotLoadIsKnownAsAValue) {
  TempFolder data;
  host_driver::HostOptions o;
  o.data_dir = data.path();
  o.class_registrations = app::core_class_registrations();
  app::Watch watch;
  host_driver::HostSession session(o, [](const Line&) {}, app::typed_events(watch));
  app::Progress progress(true);
  std::atomic<bool> interrupted = false;
  app::Driver d(session, watch, progress, interrupted);
  d.must({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}}, "starting the app");
  d.frames(1);
  const Line theme = {{"bundlePath", std::string(KESTRAVA_THEMES_DIR) + "/text.pkg"}, {"prefabName", "NoSuchTheme"},
                      {"imagesPath", ""}, {"musicPath", ""}};
  d.message("ThemeController", "LoadDownloadTheme", theme.dump(), "loading the theme");
  EXPECT_THROW(app::settle(d, "loading the theme"), app::RenderError);
  ASSERT_TRUE(watch.load_failure);
  EXPECT_NE(watch.load_failure->find("NoSuchTheme"), std::string::npos) << *watch.load_failure;
}

}  // namespace
}  // namespace kestrava::testing
