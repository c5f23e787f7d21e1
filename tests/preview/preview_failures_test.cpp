// The preview controller's failure lines, each driven as the app meets it: a replay with no theme
// loaded, and a scene start that asks for a preview when there is no template to build it from.
#include <gtest/gtest.h>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

TEST(PreviewFailures, AReplayWithNoThemeReportsExaForMusicAndHidesTheLoadingPanel) {
  HostDriver host = app();
  reach_preview(host);
  ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", "Canvas/ImageSelectLoading"}, {"field", "active"}, {"value", true}}).ok());
  HostReply r = host.send({{"cmd", "call"}, {"object", "MainMenu"}, {"component", "MainMenu"}, {"op", "OnReplayClick"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.logs(), (std::vector<std::string>{"LOG IS :-exa for musicthe theme state holds no template"}));
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), nullptr);
  EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), false);
  EXPECT_TRUE(host.send(frames(3)).ok());  // and the app goes on
}

TEST(PreviewFailures, AnInfoPreviewStartWithoutATemplateWritesTheStartLine) {
  HostDriver host = app();
  ASSERT_TRUE(host.send({{"cmd", "set_setting"}, {"key", "isInfopreview"}, {"value", 1}}).ok());
  ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}}).ok());
  HostReply r = host.send(frames(1));  // the preview scene's first frame: its controller starts
  EXPECT_TRUE(r.has_log("found an error  on start : the theme state holds no template"));
  std::vector<std::string> start_lines;
  for (const std::string& l : r.logs())
    if (l.find("on start") != std::string::npos) start_lines.push_back(l);
  EXPECT_EQ(start_lines, (std::vector<std::string>{"found an error  on start : the theme state holds no template"}));
  EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), true);  // stays shown
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isExternalAudio")), true);
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), nullptr);
}

}  // namespace
}  // namespace kestrava::testing
