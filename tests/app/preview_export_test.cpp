// The preview's export account: the finished video is the path "videoComplete" handed over, and
// why there is none what the capture reported; a log line naming a path or a failure is not a result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/preview_export.h"

namespace kestrava::testing {
namespace {

using app::PreviewExport;

struct Event {
  enum Kind { scene, video, log, start_failed, stop_failed, kept } kind;
  std::string text;
};

TEST(PreviewExportAccount, TheVideoIsWhatVideoCompleteHandedOver) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::optional<std::string> video;
    std::string failure;
  } cases[] = {
      {"handed over, without a log line",
       {{Event::scene, "CardSlideScene"}, {Event::video, "/v/Kestrava_1.mp4"}, {Event::scene, "Preview"}},
       "/v/Kestrava_1.mp4", ""},
      {"a log line alone is no video",
       {{Event::scene, "CardSlideScene"}, {Event::log, "Video path is : /v/Kestrava_1.mp4"}, {Event::scene, "Preview"}},
       std::nullopt, "the rendering scene ended without a video"},
      {"handed over before the rendering scene stands",
       {{Event::video, "/v/early.mp4"}, {Event::scene, "CardSlideScene"}, {Event::scene, "Preview"}},
       "/v/early.mp4", ""},
      {"a failed stop keeps its reason",
       {{Event::scene, "CardSlideScene"}, {Event::stop_failed, "disk full"}, {Event::scene, "Preview"}},
       std::nullopt, "stopping the recording failed: disk full"},
      {"a failed start keeps its reason over the stop's",
       {{Event::scene, "CardSlideScene"}, {Event::start_failed, "no camera"}, {Event::stop_failed, "nothing recorded"},
        {Event::scene, "Preview"}},
       std::nullopt, "starting the recording failed: no camera"},
      {"a failure in the log alone is no reason",
       {{Event::scene, "CardSlideScene"}, {Event::log, "Found an error on : Stop Capturingdisk full"},
        {Event::scene, "Preview"}},
       std::nullopt, "the rendering scene ended without a video"},
      {"a video kept elsewhere is still the video",
       {{Event::scene, "CardSlideScene"}, {Event::kept, "Not a directory"}, {Event::video, "/r/Kestrava_1.mp4"},
        {Event::scene, "Preview"}},
       "/r/Kestrava_1.mp4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewExport e;
    e.begin();
    for (const Event& ev : c.events) {
      if (ev.kind == Event::scene) e.take_scene(ev.text);
      if (ev.kind == Event::video) e.take_video(ev.text);
      if (ev.kind == Event::log) e.take_log(ev.text);
      if (ev.kind == Event::start_failed) e.take_capture({capture_report::Kind::start_failed, ev.text, {}});
      if (ev.kind == Event::stop_failed) e.take_capture({capture_report::Kind::stop_failed, ev.text, {}});
      if (ev.kind == Event::kept) e.take_capture({capture_report::Kind::kept_elsewhere, ev.text, "/r/Kestrava_1.mp4"});
    }
    EXPECT_EQ(e.phase(), PreviewExport::Phase::done);
    EXPECT_EQ(e.video(), c.video);
    EXPECT_EQ(e.failure(), c.failure);
  }
}

TEST(PreviewExportAccount, AVideoHandedOverWhenNoExportRunsIsNotTaken) {
  PreviewExport e;
  e.take_video("/v/other.mp4");
  EXPECT_FALSE(e.video());
}

// No tool of the kestrava command learns a result from the engine log: the finished video's path
// comes with "videoComplete", the capture's failures as its reports.
TEST(PreviewExportAccount, NothingInTheCommandsReadsAResultFromTheLog) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRAVA_SOURCE_DIR) / "app")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    for (const char* line : {"Video path is", "Found an error on : Stop Capturing", "Found an error on StartCapturing()",
                             "The export made no video", "Found an error :- ", "No video folder", "ended early"})
      EXPECT_EQ(text.str().find(line), std::string::npos) << entry.path() << " matches \"" << line << "\"";
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kestrava::testing
