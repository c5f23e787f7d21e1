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

// `log`: a line the core wrote, as the error sink hands it on (a report of no kind the account knows).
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
      if (ev.kind == Event::log) e.take_failure({failure_report::Kind::other, ev.text, ev.text});
      if (ev.kind == Event::start_failed) e.take_capture({capture_report::Kind::start_failed, ev.text, {}});
      if (ev.kind == Event::stop_failed) e.take_capture({capture_report::Kind::stop_failed, ev.text, {}});
      if (ev.kind == Event::kept) e.take_capture({capture_report::Kind::kept_elsewhere, ev.text, "/r/Kestrava_1.mp4"});
    }
    EXPECT_EQ(e.phase(), PreviewExport::Phase::done);
    EXPECT_EQ(e.video(), c.video);
    EXPECT_EQ(e.failure(), c.failure);
  }
}

// Why the rendering scene did not start is the reason of the core's report of a failed hand-over,
// not a line that happens to begin like its log line.
TEST(PreviewExportAccount, ARenderingSceneThatDidNotStartSaysWhyFromTheReport) {
  using failure_report::Kind;
  struct Case {
    const char* name;
    std::vector<failure_report::Report> reports;
    std::string failure;
  } cases[] = {
      {"nothing reported", {}, "the rendering scene did not start"},
      {"the hand-over failed",
       {{Kind::rendering_scene_not_started, "exthe theme loop has no song to export", "the theme loop has no song to export"}},
       "the rendering scene did not start (the theme loop has no song to export)"},
      {"a line beginning like it is no reason",
       {{Kind::other, "extra photos were left out", "extra photos were left out"}},
       "the rendering scene did not start"},
      {"another failure is no reason", {{Kind::song_not_loaded, "LoadMusic EXbad", "bad"}}, "the rendering scene did not start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewExport e;
    e.begin();
    for (const failure_report::Report& r : c.reports) e.take_failure(r);
    for (std::int64_t i = 0; i <= PreviewExport::kStartFrames; ++i) e.frame_ran(12);
    EXPECT_EQ(e.phase(), PreviewExport::Phase::done);
    EXPECT_FALSE(e.video());
    EXPECT_EQ(e.failure(), c.failure);
  }
  // Once recording, a late report changes nothing.
  PreviewExport e;
  e.begin();
  e.take_scene("CardSlideScene");
  e.take_failure({Kind::rendering_scene_not_started, "exlate", "late"});
  e.take_scene("Preview");
  EXPECT_EQ(e.failure(), "the rendering scene ended without a video");
}

TEST(PreviewExportAccount, AVideoHandedOverWhenNoExportRunsIsNotTaken) {
  PreviewExport e;
  e.take_video("/v/other.mp4");
  EXPECT_FALSE(e.video());
}

// No tool of the kestrava command learns a result from the engine log: the finished video's path
// comes with "videoComplete", the capture's failures as its reports, the core's other failures as
// failure reports.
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
                             "The export made no video", "Found an error :- ", "No video folder", "ended early",
                             "LOG IS :-", "Couldn't load texture", "Error 1 : ", "LoadMusic EX", "Stop Capturing",
                             "Found an error", "\"ex\""})
      EXPECT_EQ(text.str().find(line), std::string::npos) << entry.path() << " matches \"" << line << "\"";
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kestrava::testing
