// `kestrava preview` as a theme author uses it: a window on a (virtual) display, keys, clicks, a theme
// folder edited while it plays, and the window's pixels against a `kestrava host` snapshot.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/raster/image_compare.h"
#include "engine/raster/png_io.h"
#include "engine/archive/package_builder.h"
#include "engine/startup/engine.h"
#include "tests/preview_window/preview_process.h"
#include "tests/support/core_engine.h"
#include "tests/support/host_driver.h"
#include "tests/support/run_kestrava.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kNow = "2022-03-05T14:07:09.042";
const std::string kCardPackage = std::string(KESTRAVA_THEMES_DIR) + "/card.pkg";
const std::string kCardFolder = std::string(KESTRAVA_SOURCE_DIR) + "/themes/card";

#define NEED_WINDOW()                                                         \
  do {                                                                        \
    if (!window_tests_unavailable().empty()) GTEST_SKIP() << window_tests_unavailable(); \
  } while (0)

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "kestrava-preview-test-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path = t;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A copy of the card theme's folder to edit.
fs::path copy_card_folder(const TempDir& dir) {
  fs::path folder = dir.path / "card";
  fs::copy(kCardFolder, folder, fs::copy_options::recursive);
  return folder;
}

nlohmann::json read_json(const fs::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in);
}
void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::trunc);
  out << text;
}

double mean_brightness(const raster::Surface& s, raster::RectI r) {
  r = raster::intersect(r, s.bounds());
  double sum = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const raster::Pixel p = s.row(y)[x];
      sum += raster::red(p) + raster::green(p) + raster::blue(p);
    }
  return r.empty() ? 0 : sum / (3.0 * r.width() * r.height());
}

// Share of pixels in r whose red clearly dominates green and blue (the error box's colour).
double red_share(const raster::Surface& s, raster::RectI r) {
  r = raster::intersect(r, s.bounds());
  long n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const raster::Pixel p = s.row(y)[x];
      if (raster::red(p) > 100 && raster::green(p) < 60 && raster::blue(p) < 60) ++n;
    }
  return r.empty() ? 0 : double(n) / (r.width() * r.height());
}

int frame_of_snapshot_line(const std::string& line) {
  auto at = line.find("(frame ");
  return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 7);
}

TEST(PreviewWindow, WithoutADisplayItSaysSoAndFails) {
  PreviewProcess p({kCardPackage}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(p.wait_exit(20s), 1);
  EXPECT_NE(p.stderr_text().find("no display to open a window on"), std::string::npos) << p.stderr_text();
  EXPECT_NE(p.stderr_text().find("The preview needs a display"), std::string::npos);
}

TEST(PreviewWindow, BadCommandLinesAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "give a theme folder or package"},
      {{"/no/such/theme"}, "the theme \"/no/such/theme\" does not exist"},
      {{kCardPackage, "/no/such/photo.jpg"}, "the photo \"/no/such/photo.jpg\" does not exist"},
      {{kCardPackage, "--scale", "9"}, "--scale: must be from 0.1 to 4"},
      {{kCardPackage, "--song"}, "--song needs a value"},
      {{kCardPackage, "--frobnicate"}, "unknown option \"--frobnicate\""},
  };
  for (const Case& c : cases) {
    PreviewProcess p(c.args);
    EXPECT_EQ(p.wait_exit(10s), 2) << c.says;
    EXPECT_NE(p.stderr_text().find(c.says), std::string::npos) << p.stderr_text();
  }
}

// The card theme cut to two seconds, so that its export is short.
fs::path short_card_folder(const TempDir& dir) {
  const fs::path folder = copy_card_folder(dir);
  nlohmann::json timeline = read_json(folder / "animation/Timeline.anim.json");
  timeline["length"] = 2.0;
  timeline["events"] = nlohmann::json::array({{{"time", 2.0}, {"operation", "stopCaptur"}}});
  write_text(folder / "animation/Timeline.anim.json", timeline.dump(2));
  nlohmann::json t = read_json(folder / "templates/CardTheme.json");
  std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& o) {
    if (o.is_object() && o.contains("ClipLength")) o["ClipLength"] = 2;
    if (o.is_object() || o.is_array())
      for (auto& c : o) walk(c);
  };
  walk(t);
  write_text(folder / "templates/CardTheme.json", t.dump(2));
  return folder;
}

TEST(PreviewWindow, OpensPlaysReplaysExportsAndQuitsWithEscape) {
  NEED_WINDOW();
  TempDir shots, dir, videos;
  const fs::path folder = short_card_folder(dir);
  PreviewProcess p({folder.string(), "--scale", "0.5", "--snapshots", shots.path.string(), "--videos",
                    videos.path.string()});
  ASSERT_TRUE(p.wait_for("window 360x640 (video driver x11)")) << p.stderr_text();
  ASSERT_TRUE(p.wait_for("first frame shown"));
  ASSERT_TRUE(p.wait_for("playing Card (CardTheme, ")) << p.stderr_text();
  std::this_thread::sleep_for(500ms);
  // The title names the theme and the frame rate held.
  const std::string title = p.title();
  EXPECT_EQ(title.rfind("Card - kestrava preview - ", 0), 0u) << title;
  EXPECT_NE(title.find("fps"), std::string::npos) << title;
  // A frame of the theme is on the window: the card's pink, not a black window.
  raster::Surface shot = p.screenshot();
  ASSERT_EQ(shot.width(), 360);
  ASSERT_EQ(shot.height(), 640);
  EXPECT_GT(mean_brightness(shot, shot.bounds()), 80);

  p.key("r");
  auto replayed = p.wait_for("replayed", 5s);
  ASSERT_TRUE(replayed);
  EXPECT_NE(replayed->find("a new preview instance plays"), std::string::npos) << *replayed;

  // Space pauses: the frame number of two snapshots a while apart stays the same; again resumes.
  p.key("space");
  ASSERT_TRUE(p.wait_for("paused", 5s));
  p.key("s");
  auto a = p.wait_for("snapshot ", 5s);
  std::this_thread::sleep_for(400ms);
  p.key("s");
  auto b = p.wait_for("snapshot ", 5s);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(fs::exists(shots.path / "kestrava-preview-1.png"));
  EXPECT_TRUE(fs::exists(shots.path / "kestrava-preview-2.png"));
  raster::CompareResult same = raster::compare_images(raster::read_png(shots.path / "kestrava-preview-1.png"),
                                                      raster::read_png(shots.path / "kestrava-preview-2.png"), {0, 0});
  EXPECT_TRUE(same.passed) << "the picture moved while paused: " << same.summary();
  const auto frame_of = [](const std::string& line) { return line.substr(line.rfind("(frame ")); };
  EXPECT_EQ(frame_of(*a), frame_of(*b)) << "frames ran while paused";
  p.key("space");
  ASSERT_TRUE(p.wait_for("resumed", 5s));

  // E exports through the rendering scene, with its progress, and the theme then plays again.
  p.key("e");
  ASSERT_TRUE(p.wait_for("export started", 5s)) << p.stderr_text();
  EXPECT_TRUE(p.wait_for("exporting: ", 30s));
  auto finished = p.wait_for("export finished: ", 60s);
  ASSERT_TRUE(finished) << p.stderr_text();
  const std::string tail = finished->substr(finished->find("export finished: ") + 17);
  const fs::path video = tail.substr(0, tail.find(" ("));
  EXPECT_EQ(video.parent_path(), videos.path);
  EXPECT_TRUE(std::regex_match(video.filename().string(), std::regex(R"(Kestrava_[0-9_]{23}\.mp4)"))) << video;
  CommandResult probed = run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + video.string() + "'");
  ASSERT_TRUE(probed.ok) << video;
  EXPECT_NEAR(std::atof(probed.out.c_str()), 2.0, 0.1);
  ASSERT_TRUE(p.wait_for("back from the export: playing Card (CardTheme, ", 20s)) << p.stderr_text();
  // The card comes back (its pink, not the rendering scene's dark dialog) as soon as the machine
  // has drawn its first frames.
  double brightness = 0;
  for (auto until = std::chrono::steady_clock::now() + 10s; brightness <= 80 && std::chrono::steady_clock::now() < until;)
    brightness = mean_brightness(p.screenshot(), {0, 0, 360, 500});
  EXPECT_GT(brightness, 80);
  EXPECT_EQ(p.title().find("exporting"), std::string::npos) << p.title();
  p.key("Escape");
  EXPECT_EQ(p.wait_exit(), 0) << p.stderr_text();
  EXPECT_TRUE(p.wait_for("closed", 1s));
}

TEST(PreviewWindow, AClickPressesTheButtonUnderIt) {
  NEED_WINDOW();
  PreviewProcess p({kCardPackage, "--scale", "1"});
  ASSERT_TRUE(p.wait_for("playing Card")) << p.stderr_text();
  // The preview scene's Replay button: anchored at 74 % of the width in the 140-pixel toolbar at the
  // bottom of the 720 x 1280 screen.
  p.click(533, 1210);
  auto hit = p.wait_for("click at (533, 1210): ", 5s);
  ASSERT_TRUE(hit) << p.stderr_text();
  EXPECT_NE(hit->find("Canvas/Toolbar/Replay"), std::string::npos) << *hit;
  p.click(360, 640);
  auto miss = p.wait_for("click at (360, 640): ", 5s);
  ASSERT_TRUE(miss);
  EXPECT_NE(miss->find("no button there"), std::string::npos) << *miss;
  p.key("Escape");
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(PreviewWindow, TheWindowShowsTheFrameKestravaHostRenders) {
  NEED_WINDOW();
  const int kFrame = 150;
  PreviewProcess p({kCardPackage, "--scale", "1", "--fixed-step", "--stop-at", std::to_string(kFrame), "--now", kNow});
  ASSERT_TRUE(p.wait_for("stopped at frame " + std::to_string(kFrame), 30s)) << p.stderr_text();
  std::this_thread::sleep_for(300ms);
  raster::Surface window = p.screenshot();
  p.key("Escape");
  EXPECT_EQ(p.wait_exit(), 0);

  // The same run as a host drives it: the launch, the preview, the package, up to the same frame.
  HostDriver host({"--scenes", std::string(KESTRAVA_SOURCE_DIR) + "/scenes", "--now", kNow});
  ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}}).ok());
  host.send({{"cmd", "frames"}, {"count", 1}});
  const std::string description =
      Json{{"bundlePath", fs::absolute(kCardPackage).string()}, {"prefabName", "CardTheme"}, {"imagesPath", ""}, {"musicPath", ""}}
          .dump();
  HostReply load = host.send({{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", description}});
  ASSERT_TRUE(load.ok()) << load.error();
  HostReply at = host.send({{"cmd", "frames"}, {"count", 0}});
  const int so_far = at["frame"].get<int>();
  ASSERT_LT(so_far, kFrame);
  ASSERT_EQ(host.send({{"cmd", "frames"}, {"count", kFrame - so_far}})["frame"].get<int>(), kFrame);
  TempDir dir;
  const fs::path snap = dir.path / "host.png";
  ASSERT_TRUE(host.send({{"cmd", "snapshot"}, {"path", snap.string()}}).ok());
  raster::Surface expected = raster::read_png(snap);
  raster::CompareResult c = raster::compare_images(window, expected, {8, 0.01});
  EXPECT_TRUE(c.passed) << c.summary();
}

TEST(PreviewWindow, AThemeFolderReloadsOnSaveAndABrokenOneKeepsTheLastGoodTheme) {
  NEED_WINDOW();
  TempDir dir, shots;
  const fs::path folder = copy_card_folder(dir);
  PreviewProcess p({folder.string(), "--scale", "0.5", "--name", "Asha", "--snapshots", shots.path.string()});
  ASSERT_TRUE(p.wait_for("playing Card (CardTheme, ", 30s)) << p.stderr_text();

  // A save: the manifest's name changes; the theme is packed again and reloaded within a second.
  nlohmann::json manifest = read_json(folder / "manifest.json");
  manifest["name"] = "Card Two";
  const auto saved = std::chrono::steady_clock::now();
  write_text(folder / "manifest.json", manifest.dump(2));
  auto reloaded = p.wait_for("reloaded Card Two (CardTheme", 10s);
  ASSERT_TRUE(reloaded) << p.stderr_text();
  // How long it took is a figure to watch, not a pass mark (machines under load differ).
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
  RecordProperty("reload_seconds", std::to_string(took));
  std::printf("the reload took %.2f s from the save\n", took);
  std::this_thread::sleep_for(1200ms);
  EXPECT_NE(p.title().find("Card Two - kestrava preview"), std::string::npos) << p.title();
  // The name line came back with the reloaded theme.
  EXPECT_NE(reloaded->find("names: Asha)"), std::string::npos) << *reloaded;

  // A broken template: the error is named on standard error and shown in the window's red box...
  write_text(folder / "templates/CardTheme.json", "{ not json");
  ASSERT_TRUE(p.wait_for("no longer packs", 10s)) << p.stderr_text();
  EXPECT_NE(p.stderr_text().find("error: templates/CardTheme.json"), std::string::npos) << p.stderr_text();
  std::this_thread::sleep_for(300ms);
  raster::Surface shot = p.screenshot();
  EXPECT_GT(red_share(shot, {8, shot.height() - 50, shot.width() - 8, shot.height() - 12}), 0.3);
  // ...while the last good theme keeps playing: frames go on and still show it.
  p.key("s");
  auto a = p.wait_for("snapshot ", 5s);
  std::this_thread::sleep_for(800ms);
  p.key("s");
  auto b = p.wait_for("snapshot ", 5s);
  ASSERT_TRUE(a && b);
  EXPECT_GT(frame_of_snapshot_line(*b), frame_of_snapshot_line(*a));
  EXPECT_NE(p.title().find("Card Two"), std::string::npos);
  EXPECT_GT(mean_brightness(raster::read_png(shots.path / "kestrava-preview-2.png"), {0, 0, 720, 1000}), 80);
  EXPECT_FALSE(p.wait_for("reloaded", 200ms));

  p.key("Escape");
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(PreviewWindow, TheBeatOverlayFollowsAChosenSynchronizer) {
  NEED_WINDOW();
  TempDir dir;
  const fs::path folder = copy_card_folder(dir);
  // The heart gets a scale synchronizer with a threshold the song's kicks cross.
  nlohmann::json t = read_json(folder / "templates/CardTheme.json");
  bool placed = false;
  std::function<void(nlohmann::json&)> walk = [&](nlohmann::json& o) {
    if (o.value("name", "") == "Heart") {
      o["components"].push_back({{"class", "SynchronizeScale"}, {"fields", {{"bias", 3.0}, {"max", {1.3, 1.3, 1.3}}, {"min", {1.0, 1.0, 1.0}}}}});
      placed = true;
    }
    if (o.contains("children"))
      for (auto& c : o["children"]) walk(c);
  };
  walk(t.contains("root") ? t["root"] : t);
  ASSERT_TRUE(placed);
  write_text(folder / "templates/CardTheme.json", t.dump(2));

  PreviewProcess p({folder.string(), "--scale", "1"});
  ASSERT_TRUE(p.wait_for("playing Card", 30s)) << p.stderr_text();
  p.key("b");
  ASSERT_TRUE(p.wait_for("beat overlay on", 5s));
  // The card has synchronizers of its own: step through them to the heart's (a bounded number).
  std::optional<std::string> chosen;
  for (int i = 0; i < 40 && !(chosen && chosen->find("Heart (SynchronizeScale)") != std::string::npos); ++i) {
    p.key("n");
    chosen = p.wait_for("synchronizer: ", 5s);
    ASSERT_TRUE(chosen);
  }
  EXPECT_NE(chosen->find("Heart (SynchronizeScale)"), std::string::npos) << *chosen;
  std::this_thread::sleep_for(1500ms);
  raster::Surface shot = p.screenshot();
  // The overlay's dark panel lies over the top of the (pink) card.
  EXPECT_LT(mean_brightness(shot, {16, 40, 700, 200}), mean_brightness(shot, {16, 600, 700, 700}));
  p.key("b");
  auto off = p.wait_for("beat overlay off (", 5s);
  ASSERT_TRUE(off);
  // The song's kicks cross the threshold: beats were seen.
  EXPECT_GT(std::atoi(off->c_str() + off->find('(') + 1), 0) << *off;
  p.key("Escape");
  EXPECT_EQ(p.wait_exit(), 0);
}


// A theme without its stage's animator: a folder is refused by the pack's checks, a package made
// without them fails to start; either way the reason shows in the red box and on standard error.
TEST(PreviewWindow, AThemeThatCannotStartSaysWhyInTheRedBox) {
  NEED_WINDOW();
  TempDir dir;
  const fs::path folder = copy_card_folder(dir);
  nlohmann::json t = read_json(folder / "templates/CardTheme.json");
  t["children"][0]["components"] = nlohmann::json::array();  // the stage's animator
  write_text(folder / "templates/CardTheme.json", t.dump(2));
  const fs::path package = dir.path / "card.pkg";
  {
    engine::Engine engine(core_engine_options());
    ASSERT_TRUE(archive::pack_theme_folder(folder, package).written);
  }
  const struct {
    fs::path theme;
    const char* status;
    const char* says;
  } cases[] = {
      {folder, "does not pack",
       "error: templates/CardTheme.json: CardTheme/Stage: the theme cannot start: CardTheme/Stage has no animator"},
      {package, "packs but does not load",
       "the theme did not load: template CardTheme: the theme cannot start: Canvas/CardTheme/Stage has no animator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme.string());
    PreviewProcess p({c.theme.string(), "--scale", "0.5"});
    ASSERT_TRUE(p.wait_for(c.status, 30s)) << p.stderr_text();
    EXPECT_NE(p.stderr_text().find(c.says), std::string::npos) << p.stderr_text();
    std::this_thread::sleep_for(300ms);
    raster::Surface shot = p.screenshot();
    EXPECT_GT(red_share(shot, {8, shot.height() - 50, shot.width() - 8, shot.height() - 12}), 0.3);
    p.key("Escape");
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

// What `kestrava new-theme` writes plays in the preview as it is, every kind.
TEST(PreviewWindow, EachNewThemePlays) {
  NEED_WINDOW();
  for (const char* kind : {"card", "slideshow", "text"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const fs::path folder = dir.path / "Mine";
    const CommandRun made = run_kestrava({"new-theme", folder.string(), "--kind", kind});
    ASSERT_EQ(made.status, 0) << made.out;
    PreviewProcess p({folder.string(), "--scale", "0.5", "--name", "Asha"});
    ASSERT_TRUE(p.wait_for("playing Mine (Mine, ", 30s)) << p.stderr_text();
    const std::string err = "\n" + p.stderr_text();
    EXPECT_EQ(err.find("\nerror: "), std::string::npos) << err;
    EXPECT_EQ(err.find("\nwarning: "), std::string::npos) << err;
    EXPECT_EQ(err.find("LoadMusic EX"), std::string::npos) << err;
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(mean_brightness(p.screenshot(), {0, 0, 360, 640}), 5);  // not a black window
    p.key("Escape");
    EXPECT_EQ(p.wait_exit(), 0);
  }
}

// A package given alone plays its own song, taken out of the package for the player and removed after.
TEST(PreviewWindow, APackagePlaysItsOwnSong) {
  NEED_WINDOW();
  PreviewProcess p({std::string(KESTRAVA_THEMES_DIR) + "/text.pkg", "--scale", "0.5", "--fixed-step"});
  ASSERT_TRUE(p.wait_for("playing Text (TextTheme, ", 30s)) << p.stderr_text();
  std::this_thread::sleep_for(500ms);
  const std::string err = p.stderr_text();
  EXPECT_EQ(err.find("LoadMusic EX"), std::string::npos) << err;
  std::smatch song;
  ASSERT_TRUE(std::regex_search(err, song, std::regex(R"re("musicPath":"([^"]+theme-song\.mp3)")re"))) << err;
  EXPECT_TRUE(fs::is_regular_file(song[1].str()));
  EXPECT_GT(fs::file_size(song[1].str()), 10000u);
  p.key("Escape");
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_FALSE(fs::exists(fs::path(song[1].str()).parent_path()));
}

}  // namespace
}  // namespace kestrava::testing
