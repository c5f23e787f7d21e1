// Two faults a new user met in the preview: the text theme lost its song player after a replay,
// and two theme descriptions in a row left two previews playing.
#include <gtest/gtest.h>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

// Drives the preview through replays, a song change and pairs of messages sent back to back, then
// checks that exactly one live theme is left. The tests read the loop class's instance, the
// preview held by ThemePrepare, and this count of theme objects directly under Canvas. A leftover
// CardTheme beside a new TextTheme would count as 2. Frames matter throughout, since old previews
// go and new ones appear only as frames run.
int previews_under_canvas(HostDriver& host) {
  Json tree = host.send({{"cmd", "tree"}, {"object", "Canvas"}}).reply["tree"];
  int n = 0;
  for (auto& child : tree["children"])
    for (const char* p : {"SlideshowTheme", "CardTheme", "TextTheme"}) n += child["name"] == p;
  return n;
}

TEST(PreviewFaults, EveryReplayOfATextThemeKeepsItsSongPlayer) {
  HostDriver host = app();
  reach_preview(host);
  host.send(load_theme(description(kText)));
  host.send(frames(15));
  // Several rounds, since each replay starts from what the one before left behind; a single replay
  // would not show a loss that builds up.
  for (int replay = 1; replay <= 3; ++replay) {
    SCOPED_TRACE(replay);
    ASSERT_TRUE(host.send({{"cmd", "call"}, {"object", "MainMenu"}, {"component", "MainMenu"}, {"op", "OnReplayClick"}}).ok());
    host.send(frames(6));
    // A live instance reads as its object path, and a missing one as null.
    EXPECT_EQ(value_of(host, get_class("TextThemeLoop", "instance")), "Canvas/TextTheme");
  }
}

TEST(PreviewFaults, AnInstanceIsGoneOnceItsDestroyIsAskedFor) {
  HostDriver host = app();
  reach_preview(host);
  host.send(load_theme(description(kCard)));
  host.send(frames(15));
  ASSERT_EQ(value_of(host, get_class("CardImageLoop", "instance")), "Canvas/CardTheme");
  // Destroyed at the end of the frame, but no live instance from the destroy call on.
  host.send({{"cmd", "call"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"}, {"op", "stopMusic"}});
  ASSERT_TRUE(host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "GetSelectedMusicPath"},
                         {"arg", song_path(kCard)}}).ok());
  // Must be read before any frames are sent: the old instance is already cleared and the new one
  // not yet built. Five frames later the same field names the rebuilt card.
  EXPECT_EQ(value_of(host, get_class("CardImageLoop", "instance")), nullptr);
  host.send(frames(5));
  EXPECT_EQ(value_of(host, get_class("CardImageLoop", "instance")), "Canvas/CardTheme");
}

TEST(PreviewFaults, AnswersInARowLeaveOnePreview) {
  struct Case {
    const char* name;
    std::vector<Json> messages;
  };
  auto to_prepare = [](const char* op, const std::string& arg) {
    return Json{{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", op}, {"arg", arg}};
  };
  const std::string photo = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/landscape.jpg";
  const std::string record = R"({"Bdate":"9","Bmonth":"May","data":["Zoe"]})";
  const Case cases[] = {
      {"a card, then a text theme", {load_theme(description(kCard)), load_theme(description(kText))}},
      {"photos, then a song", {to_prepare("GetSelectedImgPath", photo), to_prepare("GetSelectedMusicPath", song_path(kCard))}},
      {"a song, then texts", {to_prepare("GetSelectedMusicPath", song_path(kCard)), to_prepare("EditText", record)}},
      {"texts, then photos", {to_prepare("EditText", record), to_prepare("GetSelectedImgPath", photo)}},
  };
  // A new app for each pair, so that no preview left by one case is counted in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostDriver host = app();
    reach_preview(host);
    host.send(load_theme(description(kCard)));
    host.send(frames(15));
    // No frames are asked for between the messages, so the second arrives before the first has had
    // frames to finish its rebuild.
    for (const Json& m : c.messages) ASSERT_TRUE(host.send(m).ok());
    host.send(frames(20));
    EXPECT_EQ(previews_under_canvas(host), 1);
    // The count alone could be met by an object the controller no longer holds; a string here
    // means ThemePrepare still refers to a preview.
    Json preview = value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview"));
    EXPECT_TRUE(preview.is_string()) << preview;
  }
}

}  // namespace
}  // namespace kestrava::testing
