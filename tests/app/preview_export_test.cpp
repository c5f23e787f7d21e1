// The preview's export account: the finished video is the path "videoComplete" handed over; a log
// line naming a path is not a result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/preview_export.h"

namespace kestrava::testing {
namespace {

using app::PreviewExport;

struct Event {
  enum Kind { scene, video, log } kind;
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
       {{Event::scene, "CardSlideScene"}, {Event::log, "Found an error on : Stop Capturingdisk full"},
        {Event::scene, "Preview"}},
       std::nullopt, "Found an error on : Stop Capturingdisk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewExport e;
    e.begin();
    for (const Event& ev : c.events) {
      if (ev.kind == Event::scene) e.take_scene(ev.text);
      if (ev.kind == Event::video) e.take_video(ev.text);
      if (ev.kind == Event::log) e.take_log(ev.text);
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
// comes with "videoComplete".
TEST(PreviewExportAccount, NothingInTheCommandsReadsTheVideoPathFromTheLog) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRAVA_SOURCE_DIR) / "app")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    EXPECT_EQ(text.str().find("Video path is"), std::string::npos) << entry.path();
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kestrava::testing
