// Faults during an export through `kestrava host` on the desktop: a video folder that is missing,
// not a folder or on a full disk; a song that ends early or breaks off; a photo that is gone when
// it is loaded. Each export ends clearly, leaves no half file, and the preview stays usable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/capture/export_support.h"
#include "tests/recorder/media_probe.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;
using recorder::testing::run_command;
using recorder::testing::shell_quote;

std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  return out;
}

// Exports the loaded theme and runs to the end of the rendering scene (back in the preview).
HostReply export_to_preview(HostDriver& host) {
  host.send(message("ThemePrepare", "Export"));
  HostReply in = host.run_until(run_until_scene("CardSlideScene", 5));
  if (!in.ok()) throw std::runtime_error("no rendering scene: " + in.error());
  HostReply r = host.run_until(run_until_scene("Preview", 600));
  if (!r.ok()) throw std::runtime_error("the export did not end: " + r.error());
  return r;
}

double duration_of(const std::string& path) {
  return std::stod(recorder::testing::probe(path)["format"]["duration"].get<std::string>());
}

TEST(ExportFaults, AMissingOrUnusableVideoFolderIsNamedAndTheNextExportWorks) {
  TempFolder data;
  std::ofstream(data.file("plain-file")) << "x";
  struct Case {
    std::string folder;
    const char* reason;
  } cases[] = {{data.file("missing"), "No such file or directory"}, {data.file("plain-file/videos"), "Not a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    HostDriver host = app({"--data", data.path(), "--videos", c.folder, "--log-enabled", "true"});
    desktop_preview(host, kText);
    HostReply r = export_to_preview(host);
    std::vector<std::string> errors = logs_starting(r, "Found an error :- ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.folder), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    // Nothing half-written anywhere; the video itself is kept where the recorder wrote it.
    EXPECT_EQ(temporary_files(data.path()), std::vector<std::string>{});
    const std::string kept = logs_starting(r, "Video path is : ")[0].substr(16);
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(data.file("recordings")));
    EXPECT_TRUE(is_file(kept));
    EXPECT_EQ(host.close_and_wait(), 0);
  }
  // Fixed: the same preview exports into the folder.
  fs::create_directories(data.file("missing"));
  HostDriver host = app({"--data", data.path(), "--videos", data.file("missing"), "--log-enabled", "true"});
  desktop_preview(host, kText);
  HostReply r = export_to_preview(host);
  EXPECT_TRUE(logs_starting(r, "Found an error").empty());
  std::vector<std::string> made = files_in(data.file("missing"));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(std::regex_match(made[0], kVideoName));
}

TEST(ExportFaults, AFullDiskEndsTheExportWithoutAFileAndThePreviewGoesOn) {
  TempFolder data;
  fs::create_directories(data.file("videos"));
  // The kestrava command with a small file-size limit, as on a nearly full disk: writes past it
  // fail (the signal that would end the process is ignored, as the limit's failure is an error).
  const std::string wrapper = data.file("limited.sh");
  std::ofstream(wrapper) << "#!/bin/sh\ntrap '' XFSZ\nulimit -f 400\nexec " << shell_quote(HostDriver::default_executable())
                         << " \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  HostDriver host({"--scenes", std::string(KESTRAVA_SOURCE_DIR) + "/scenes", "--data", data.path(), "--log-enabled", "true"},
                  wrapper);
  desktop_preview(host, kText);
  HostReply r = export_to_preview(host);
  std::vector<std::string> failed = logs_starting(r, "Found an error on : Stop Capturing");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find(data.file("recordings")), std::string::npos) << failed[0];
  EXPECT_NE(failed[0].find("File too large"), std::string::npos) << failed[0];
  EXPECT_TRUE(logs_starting(r, "Video path is : ").empty());
  EXPECT_EQ(files_in(data.file("videos")), std::vector<std::string>{});
  EXPECT_EQ(temporary_files(data.path()), std::vector<std::string>{});
  // The preview is there and plays a theme again.
  host.send(load_theme(description(kCard)));
  host.send(frames(20));
  EXPECT_NE(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), nullptr);
}

// The capture controller's failures reach the host as "error" events from the capture, with the
// log switched off too (its stop failure is a gated log line only).
TEST(ExportFaults, TheCapturesFailuresArriveAsErrorEventsWhateverTheLogSwitch) {
  TempFolder data;
  std::ofstream(data.file("plain-file")) << "x";
  fs::create_directories(data.file("videos"));
  const std::string wrapper = data.file("limited.sh");
  std::ofstream(wrapper) << "#!/bin/sh\ntrap '' XFSZ\nulimit -f 400\nexec " << shell_quote(HostDriver::default_executable())
                         << " \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  struct Case {
    const char* name;
    std::string videos;
    bool full_disk;
    const char* kind;
    const char* reason;
    bool has_path;
  } cases[] = {
      {"a video folder that is a file", data.file("plain-file/videos"), false, "kept elsewhere", "Not a directory", true},
      {"a full disk", data.file("videos"), true, "stop", "File too large", false},
  };
  for (const Case& c : cases) {
    for (const char* log : {"true", "false"}) {
      SCOPED_TRACE(std::string(c.name) + ", log " + log);
      const std::vector<std::string> args = {"--scenes", std::string(KESTRAVA_SOURCE_DIR) + "/scenes", "--data", data.path(),
                                             "--videos", c.videos, "--log-enabled", log};
      HostDriver host(args, c.full_disk ? wrapper : HostDriver::default_executable());
      desktop_preview(host, kText);
      HostReply r = export_to_preview(host);
      std::vector<Json> errors = r.events_of("error");
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0]["source"], "capture");
      EXPECT_EQ(errors[0]["kind"], c.kind);
      EXPECT_NE(errors[0]["text"].get<std::string>().find(c.reason), std::string::npos) << errors[0].dump();
      if (c.has_path) {
        const std::string kept = errors[0]["path"];
        EXPECT_EQ(fs::path(kept).parent_path(), fs::path(data.file("recordings")));
        EXPECT_TRUE(is_file(kept));
      } else {
        EXPECT_FALSE(errors[0].contains("path"));
      }
    }
  }
}

TEST(ExportFaults, ASongThatEndsEarlyOrBreaksOffStillGivesTheWholeVideo) {
  TempFolder data;
  fs::create_directories(data.file("videos"));
  const std::string short_song = data.file("short.wav");
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 " + shell_quote(short_song));
  // The theme's song cut in the middle and followed by bytes that are no sound at all.
  const std::string broken = data.file("broken.mp3");
  {
    std::ifstream in(song_path(kText), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(bytes.size() / 2);
    for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 251));
    std::ofstream(broken, std::ios::binary) << bytes;
  }
  for (const std::string& song : {short_song, broken}) {
    SCOPED_TRACE(song);
    for (const std::string& f : files_in(data.file("videos"))) fs::remove(data.file("videos/" + f));
    HostDriver host = app({"--data", data.path(), "--log-enabled", "true"});
    desktop_preview(host, kText);
    host.send(message("ThemePrepare", "GetSelectedMusicPath", song));
    host.send(frames(30));
    HostReply r = export_to_preview(host);
    EXPECT_TRUE(logs_starting(r, "Found an error").empty());
    std::vector<std::string> made = files_in(data.file("videos"));
    ASSERT_EQ(made.size(), 1u);
    const std::string video = data.file("videos/" + made[0]);
    EXPECT_NEAR(duration_of(video), 10.0, 1.0 / 30 + 0.01);
    const Json probed = recorder::testing::probe(video);
    const Json* audio = recorder::testing::stream_of_type(probed, "audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(std::stod((*audio)["duration"].get<std::string>()), 10.0, 0.1);
  }
}

TEST(ExportFaults, APhotoGoneBeforeItsLoadLeavesTheOthersAndTheVideo) {
  TempFolder data;
  fs::create_directories(data.file("videos"));
  const std::string photos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/";
  const std::string gone = data.file("gone.jpg");
  fs::copy_file(photos + "small.jpg", gone);
  HostDriver host = app({"--data", data.path(), "--log-enabled", "true"});
  desktop_preview(host, kCard);
  // The picker answered with the photo, then it went before the preview loaded it.
  fs::remove(gone);
  host.send(message("ThemePrepare", "GetSelectedImgPath", photos + "landscape.jpg?" + gone + "?" + photos + "square.png"));
  HostReply picked = host.send(frames(20));
  EXPECT_TRUE(picked.has_log("LOG IS :-Couldn't load texture from " + gone));
  Json shown = value_of(host, get("ThemeController", "ThemeController", "Card_GetImages"));
  ASSERT_TRUE(shown.is_array());
  EXPECT_EQ(shown.size(), 1u);  // the photos before the missing one
  HostReply r = export_to_preview(host);
  std::vector<std::string> made = files_in(data.file("videos"));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(duration_of(data.file("videos/" + made[0])), 12.0, 1.0 / 30 + 0.01);
}

}  // namespace
}  // namespace kestrava::testing
