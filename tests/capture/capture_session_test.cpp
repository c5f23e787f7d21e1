// The capture controller end to end through `kestrava host`, as the host application drives it:
// the export, its hand-off to the host, the save path, a second stop, and the mended cases (no
// video folder, a failed move, the desktop's share step).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/capture/export_support.h"
#include "tests/recorder/media_probe.h"
#include "tests/support/short_theme.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;

// Calls keep their order and repeats, so a caller can count how often the host was called.
std::vector<std::string> methods_of(const HostReply& r) {
  std::vector<std::string> out;
  for (const Json& c : r.events_of("hostcall")) out.push_back(c["method"]);
  return out;
}

// Finds the first call of a method in the reply, or returns null. The result points to one static
// copy that the next match overwrites, so values needed later must be copied out before another
// lookup.
const Json* hostcall(const HostReply& r, const std::string& method) {
  static Json found;
  for (const Json& c : r.events_of("hostcall"))
    if (c["method"] == method) return &(found = c);
  return nullptr;
}

TEST(CaptureSession, AnExportOnAndroidHandsTheVideoToTheHostAndReturnsToThePreview) {
  TempFolder dcim;
  HostDriver host = app({"--platform", "android", "--log-enabled", "true"});
  host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", dcim.path()}});
  android_preview(host, kText);
  ASSERT_TRUE(host.send(message("ThemePrepare", "Export")).ok());
  HostReply r = host.run_until(run_until_hostcall("videoComplete", 400));
  ASSERT_TRUE(r.ok()) << r.error();

  bool rendering_scene = false;
  for (const Json& s : r.events_of("scene")) rendering_scene |= s["name"] == "CardSlideScene" && s["index"] == 2;
  EXPECT_TRUE(rendering_scene);
  // The rendering scene asked the host for its folder, recorded, moved the file and said so.
  std::vector<std::string> methods = methods_of(r);
  EXPECT_NE(std::find(methods.begin(), methods.end(), "getDirectoryDCIM"), methods.end());
  std::vector<std::string> order;
  for (const std::string& l : r.logs())
    for (const char* step : {"Started Recoding...", "Stopped Recoding...", "File moving is in process.!",
                             "Video Recording is stopped.!"})
      if (l == step) order.push_back(l);
  EXPECT_EQ(order, (std::vector<std::string>{"Started Recoding...", "Stopped Recoding...", "File moving is in process.!",
                                             "Video Recording is stopped.!"}));
  const Json* done = hostcall(r, "videoComplete");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ((*done)["variant"], "CallStaticAndroidMethod");
  const std::string path = (*done)["args"][0];
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(dcim.path()));
  EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), kVideoName)) << path;
  ASSERT_TRUE(is_file(path));
  EXPECT_EQ(logs_starting(r, "Video path is : "), std::vector<std::string>{"Video path is : " + path});
  EXPECT_EQ(temporary_files(dcim.path()), std::vector<std::string>{});

  // The file plays: picture and song, the theme's ten seconds.
  Json probed = recorder::testing::probe(path);
  const Json* video = recorder::testing::stream_of_type(probed, "video");
  const Json* audio = recorder::testing::stream_of_type(probed, "audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ((*video)["codec_name"], "h264");
  EXPECT_EQ((*video)["width"], 720);
  EXPECT_EQ((*video)["height"], 1280);
  EXPECT_EQ((*audio)["codec_name"], "aac");
  EXPECT_NEAR(std::stod(probed["format"]["duration"].get<std::string>()), 10.0, 1.0 / 30 + 0.01);
  // Every frame up to the ending event, the frame it fires in included; the sound ends with them.
  EXPECT_EQ((*video)["nb_read_frames"], "300");
  EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), std::stod((*video)["duration"].get<std::string>()),
              1.0 / 30);
  EXPECT_GT(recorder::testing::mean_volume_db(path), -40);
  // The song, which lasts as long as the theme, fades out over the video's last 1.5 s.
  const std::vector<float> sound = recorder::testing::decoded_mono_audio(path, 8000);
  const double full = recorder::testing::rms_between(sound, 8000 * 3, 8000 * 8);
  EXPECT_GT(full, 0.05);
  EXPECT_GT(recorder::testing::rms_between(sound, 8000 * 7, 8000 * 17 / 2), 0.5 * full);
  EXPECT_LT(recorder::testing::rms_between(sound, 8000 * 99 / 10, 8000 * 10), 0.15 * full);

  // The host's answer closes the rendering dialog; the first export offers the rate-us dialog, and
  // "later" leads to the share step.
  HostReply answer = host.send(message("Capture", "OnStopCapturing"));
  EXPECT_TRUE(answer.has_log("OnStopCapturing Received"));
  EXPECT_FALSE(value_of(host, get_object("Dialogs/RenderingDialog", "active")).get<bool>());
  EXPECT_FALSE(value_of(host, get_object("Dialogs/LoadingPanel", "active")).get<bool>());
  ASSERT_TRUE(value_of(host, get_object("Dialogs/RateUsDialog", "active")).get<bool>());
  HostReply later = host.send({{"cmd", "click"}, {"object", "Dialogs/RateUsDialog/Box/Later"}});
  const Json* share = hostcall(later, "playerscreen");
  ASSERT_NE(share, nullptr);
  EXPECT_EQ((*share)["target"], "instance");
  EXPECT_EQ((*share)["args"], Json::array({path, "ads"}));
  ASSERT_TRUE(host.run_until(run_until_scene("Preview", 3)).ok());
  EXPECT_EQ(value_of(host, get_class("Scene", "name")), "Preview");
  EXPECT_EQ(host.close_and_wait(), 0);
}

TEST(CaptureSession, ASecondStopOnlySaysSo) {
  TempFolder dcim;
  HostDriver host = app({"--platform", "android", "--log-enabled", "true"});
  host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", dcim.path()}});
  android_preview(host, kText);
  host.send(message("ThemePrepare", "Export"));
  ASSERT_TRUE(host.run_until(run_until_scene("CardSlideScene", 5)).ok());
  host.send(frames(15));
  Json stop = {{"cmd", "call"}, {"object", "Capture"}, {"component", "Capture"}, {"op", "StopCapturing"}};
  HostReply first = host.send(stop);
  EXPECT_TRUE(first.has_log("Stopped Recoding..."));
  EXPECT_FALSE(first.has_log("Stop recording called again..."));
  HostReply second = host.send(stop);
  EXPECT_TRUE(second.has_log("Stop recording called again..."));
  EXPECT_FALSE(second.has_log("Stopped Recoding..."));
  // The theme's own ending is a second stop too; the one video was handed over once.
  HostReply rest = host.run_until(run_until_log("Stop recording called again...", 400));
  ASSERT_TRUE(rest.ok());
  std::vector<std::string> methods = methods_of(first);
  for (const std::string& m : methods_of(rest)) methods.push_back(m);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "videoComplete"), 1);
}

TEST(CaptureSession, TheVideoIsNamedByTheLocalTimeOfTheStop) {
  TempFolder dcim;
  HostDriver host = app({"--platform", "android"});
  host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", dcim.path() + "/"}});
  android_preview(host, kText);
  host.send(message("ThemePrepare", "Export"));
  ASSERT_TRUE(host.run_until(run_until_scene("CardSlideScene", 5)).ok());
  host.send(frames(3));
  const int frame = value_of(host, get_class("Time", "frameCount")).get<int>();
  host.send({{"cmd", "call"}, {"object", "Capture"}, {"component", "Capture"}, {"op", "StopCapturing"}});
  HostReply r = host.run_until(run_until_hostcall("videoComplete", 5));
  const Json* done = hostcall(r, "videoComplete");
  ASSERT_NE(done, nullptr);
  const std::string path = (*done)["args"][0];
  // One separator between the folder given with its trailing one and the name.
  EXPECT_EQ(path.find("//"), std::string::npos) << path;
  // --now is the first frame's time; the clock advances a 30th of a second each frame.
  const std::string name = fs::path(path).filename().string();
  ASSERT_TRUE(std::regex_match(name, kVideoName)) << name;
  EXPECT_EQ(name.substr(0, 26), "Kestrava_2022_03_05_14_07_");
  const int stamp_ms = std::stoi(name.substr(26, 2)) * 1000 + std::stoi(name.substr(29, 3));
  EXPECT_NEAR(stamp_ms, 9042 + frame * 1000.0 / 30, 34) << name << " at frame " << frame;
  EXPECT_TRUE(is_file(path));
  EXPECT_EQ(value_of(host, get("Capture", "Capture", "videopath")), path);
}

TEST(CaptureSession, WithoutAVideoFolderTheVideoIsFinishedInTheRecordingFolder) {
  TempFolder data;
  HostDriver host = app({"--platform", "android", "--data", data.path()});
  host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", nullptr}});
  android_preview(host, kText);
  host.send(message("ThemePrepare", "Export"));
  HostReply r = host.run_until(run_until_hostcall("videoComplete", 400));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(value_of(host, get("Capture", "Capture", "videoDir")), nullptr);
  EXPECT_EQ(logs_starting(r, "No video folder was given").size(), 1u);
  const std::string path = (*hostcall(r, "videoComplete"))["args"][0];
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(data.file("recordings")));
  EXPECT_TRUE(is_file(path));
}

TEST(CaptureSession, AFailedMoveHandsTheHostTheFileTheRecorderWrote) {
  TempFolder data;
  const std::string missing = data.file("no-such-folder");
  HostDriver host = app({"--platform", "android", "--data", data.path()});
  host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", missing}});
  android_preview(host, kText);
  host.send(message("ThemePrepare", "Export"));
  HostReply r = host.run_until(run_until_hostcall("videoComplete", 400));
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> errors = logs_starting(r, "Found an error :- ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(missing), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("No such file or directory"), std::string::npos) << errors[0];
  EXPECT_TRUE(r.has_log("Video Recording is stopped.!"));
  const std::string path = (*hostcall(r, "videoComplete"))["args"][0];
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(data.file("recordings")));
  EXPECT_TRUE(is_file(path));
  EXPECT_FALSE(fs::exists(missing));
}

TEST(CaptureSession, OnTheDesktopTheShareStepFollowsAtOnce) {
  TempFolder videos;
  HostDriver host = app({"--videos", videos.path(), "--log-enabled", "true"});
  desktop_preview(host, kText);
  host.send(message("ThemePrepare", "Export"));
  HostReply r = host.run_until(run_until_hostcall("videoComplete", 400));
  ASSERT_TRUE(r.ok()) << r.error();
  // Nothing reaches a device: the call is written as data, and no share step is asked of a host.
  EXPECT_EQ(methods_of(r), std::vector<std::string>{"videoComplete"});
  const std::string path = logs_starting(r, "Video path is : ")[0].substr(16);
  EXPECT_EQ(*hostcall(r, "videoComplete"),
            Json({{"event", "hostcall"}, {"method", "videoComplete"}, {"variant", "CallStaticAndroidMethod"},
                  {"target", "static"}, {"thread", "caller"}, {"args", Json::array({path})}, {"delivered", false}}));
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(videos.path()));
  EXPECT_TRUE(is_file(path));
  ASSERT_TRUE(host.run_until(run_until_scene("Preview", 2)).ok());
  // The theme's photos went with the share step; the theme itself stays for the next video.
  EXPECT_NE(value_of(host, get("ThemeController", "ThemeController", "instantiateObj")), nullptr);
}

// The video is 720 x 1280 on any screen unless the host asks for another size: the screen's own
// (by the screen rule: smaller or odd screens still record at 720 x 1280) or one it names. A bad
// size or bit rate ends the run before anything starts.
TEST(CaptureSession, TheVideoHasTheSizeOfALargerScreen) {
  struct Case {
    std::vector<std::string> args;
    int width, height;
    int bit_rate;  // 0: no check
  } cases[] = {
      {{"--screen", "1080x1920"}, 720, 1280, 0},
      {{"--screen", "1080x1920", "--video-size", "screen"}, 1080, 1920, 0},
      {{"--screen", "360x640", "--video-size", "screen"}, 720, 1280, 0},
      {{"--screen", "1080x1920", "--video-size", "1080x1920", "--bitrate", "4M"}, 1080, 1920, 4'000'000},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    TempFolder videos;
    std::vector<std::string> args = {"--videos", videos.path(), "--log-enabled", "true"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    HostDriver host = app(args);
    // The text theme cut to 2 s: the size and rate are the same over any length.
    reach_preview(host);
    host.send(load_theme(description(short_theme(KESTRAVA_EXE, KESTRAVA_SOURCE_DIR, "text", 2), kText.prefab, song_path(kText))));
    host.send(frames(20));
    host.send(message("ThemePrepare", "Export"));
    ASSERT_TRUE(host.run_until(run_until_scene("CardSlideScene", 5)).ok());
    host.send(frames(2));
    EXPECT_EQ(value_of(host, get("Capture", "Capture", "videoWidth")), c.width);
    EXPECT_EQ(value_of(host, get("Capture", "Capture", "videoHeight")), c.height);
    HostReply r = host.run_until(run_until_log("Video path is : ", 400));
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string path = logs_starting(r, "Video path is : ")[0].substr(16);
    const Json probed = recorder::testing::probe(path);
    const Json* video = recorder::testing::stream_of_type(probed, "video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["width"], c.width);
    EXPECT_EQ((*video)["height"], c.height);
    EXPECT_EQ((*video)["nb_read_frames"], "60");
    if (c.bit_rate != 0) {
      // The host's rate, not the 13.3 Mbit/s of 1080 x 1920.
      ASSERT_TRUE(video->contains("bit_rate"));
      EXPECT_NEAR(std::stod((*video)["bit_rate"].get<std::string>()), c.bit_rate, 0.2 * c.bit_rate);
    }
  }

  struct Bad {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {
      {{"--video-size", "1081x1920"}, "--video-size: 1081x1920 has an odd side"},
      {{"--video-size", "360x640"}, "--video-size: 360x640 is too small"},
      {{"--video-size", "4320x7680"}, "--video-size: 4320x7680 is too large"},
      {{"--video-size", "big"}, "--video-size: \"big\" is not WIDTHxHEIGHT"},
      {{"--video-size"}, "--video-size needs a value"},
      {{"--bitrate", "fast"}, "--bitrate: \"fast\" is not a bit rate"},
      {{"--bitrate", "1k"}, "--bitrate: \"1k\" is out of range"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    HostDriver host = app(b.args);
    EXPECT_EQ(host.close_and_wait(), 2);
    EXPECT_NE(host.stderr_text().find(b.message), std::string::npos) << host.stderr_text();
  }
}

}  // namespace
}  // namespace kestrava::testing
