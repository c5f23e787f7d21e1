// The user's photos, song and texts as an Android host sends them: the picker calls the preview
// makes, the answers it applies, and what the preview then shows and plays.
#include <gtest/gtest.h>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

// Both directories end in a slash, so a file name can be appended as it is.
const std::string kPhotos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/";
const std::string kSongs = std::string(KESTRAVA_BINARY_DIR) + "/sample-songs/";

// Takes an Android host to its preview with `theme` loaded and playing for a second.
void open_preview(HostDriver& host, const SampleTheme& theme) {
  // The steps depend on each other: the splash screen is told to open the preview, the scene has
  // to be there, and only then can a theme be loaded into it. A failure throws, because an ASSERT
  // would leave only this helper and let the test go on without a preview. The last 30 frames are
  // one second of play, which the song test counts on.
  host.send(frames(1));
  host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
  if (!r.ok()) throw std::runtime_error("the preview scene did not load: " + r.error());
  host.send(frames(1));
  host.send(load_theme(description(theme)));
  host.send(frames(30));
}

// `arg` may be null as well as a text; it then goes out as a JSON null.
Json to_prepare(const std::string& op, Json arg) {
  return {{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", op}, {"arg", std::move(arg)}};
}

// The arguments of each call to `method`, in the order the calls were made. Comparing the whole
// list with one entry therefore also catches a call made twice.
std::vector<Json> calls_of(const HostReply& r, const std::string& method) {
  std::vector<Json> out;
  for (const Json& e : r.events_of("hostcall"))
    if (e["method"] == method) out.push_back(e["args"]);
  return out;
}

// A slot without a picture gives an empty string, so a missing sprite shows as a failed comparison
// and not as an exception from the conversion.
std::string slot_sprite(HostDriver& host, const std::string& slot) {
  Json v = value_of(host, get("Canvas/CardTheme/Stage/Inner/" + slot, "Image", "sprite"));
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Each theme kind gets a fresh Android host, and both photo buttons are clicked on it. The
// slideshow asks without a limit, the card passes its limit of 3 as a text, and the text theme
// must make no call at all from either button.
TEST(UserMaterial, ThePhotoButtonsAskTheHostByThemeKind) {
  struct Case {
    const SampleTheme& theme;
    const char* method;  // none: no call
    Json args;
  };
  const Case cases[] = {
      {kSlideshow, "ChoosePhotos", Json::array({"<activity>"})},
      {kCard, "ChoosePhotosWithLimit", Json::array({"<activity>", "3"})},
      {kText, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme.folder);
    HostDriver host = app({"--platform", "android"});
    open_preview(host, c.theme);
    HostReply choose = host.send({{"cmd", "click"}, {"object", "ChoosePhotos"}});
    ASSERT_TRUE(choose.ok()) << choose.error();
    EXPECT_TRUE(choose.has_log("clicked.!"));
    HostReply arrange = host.send({{"cmd", "click"}, {"object", "Arrange"}});
    if (c.method) {
      EXPECT_EQ(calls_of(choose, c.method), std::vector<Json>{c.args});
      EXPECT_EQ(calls_of(arrange, "ArrangePhotos"), std::vector<Json>{Json::array({"<activity>"})});
    } else {
      EXPECT_TRUE(choose.events_of("hostcall").empty());
      EXPECT_TRUE(arrange.events_of("hostcall").empty());
    }
    // The limit is logged for the card alone. Wrapping the literal in std::string makes this a
    // comparison of text and not of pointers.
    EXPECT_EQ(choose.has_log("Allow images are 3"), c.theme.folder == std::string("card"));
  }
}

// An answer is a list of paths joined by "?". Two photos fill three slots by starting again at the
// first: a, b, a. A trailing "?" adds a blank third entry whose load fails, yet the two photos
// before it are still used. When the first entry is no photo, the list ends up empty although the
// second is a good one.
TEST(UserMaterial, PhotoAnswersFillTheCardSlots) {
  const std::string a = kPhotos + "landscape.jpg", b = kPhotos + "square.png";
  struct Case {
    const char* name;
    std::string paths;
    std::vector<std::string> error_lines;  // the failure lines, in order
    std::vector<std::string> slots;        // the three slots' pictures afterwards
  };
  const Case cases[] = {
      {"two photos", a + "?" + b, {}, {a, b, a}},
      {"a trailing ?",
       a + "?" + b + "?",
       {"LOG IS :-Couldn't load texture from ", "LOG IS :-3 Error 1 : no image file named (the path is empty)"},
       {a, b, a}},
      {"a file that is no photo",
       kPhotos + "not-a-photo.jpg?" + a,
       {"LOG IS :-Couldn't load texture from " + kPhotos + "not-a-photo.jpg"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostDriver host = app({"--platform", "android"});
    open_preview(host, kCard);
    ASSERT_TRUE(host.send(to_prepare("GetSelectedImgPath", c.paths)).ok());
    HostReply r = host.send(frames(10));
    // Only the failure lines are kept, in log order, so that other output between them does not
    // disturb the comparison.
    std::vector<std::string> errors;
    for (const std::string& l : r.logs())
      if (l.find("Couldn't load") != std::string::npos || l.find(" Error 1 : ") != std::string::npos) errors.push_back(l);
    if (c.slots.empty()) {
      // The reason comes from the loader; the lines and the empty photo list are what count.
      ASSERT_EQ(errors.size(), 2u);
      EXPECT_EQ(errors[0], c.error_lines[0]);
      EXPECT_EQ(errors[1].rfind("LOG IS :-2 Error 1 : ", 0), 0u) << errors[1];
      EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_GetImages")), Json::array());
    } else {
      EXPECT_EQ(errors, c.error_lines);
      // The slots are named from 1 and the list counts from 0, so `slots[0]` belongs to Photo1.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(slot_sprite(host, "Photo" + std::to_string(i + 1)), c.slots[i]) << i;
    }
    // These hold for the failed answers too: photos count as chosen and the waiting panel is gone,
    // so a bad file does not leave the user stuck behind it.
    EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isImageSelect")), true);
    EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), false);
    Json tree = host.send({{"cmd", "tree"}, {"object", "Canvas"}}).reply["tree"];
    // The answer builds the preview again, and the copy from before must not stay beside it.
    int previews = 0;
    for (auto& child : tree["children"]) previews += child["name"] == "CardTheme";
    EXPECT_EQ(previews, 1);
  }
}

TEST(UserMaterial, AnEmptyPhotoAnswerAndAPreviewAfterForgettingThePhotos) {
  HostDriver host = app({"--platform", "android"});
    open_preview(host, kCard);
  const std::string a = kPhotos + "landscape.jpg", b = kPhotos + "wide.webp";
  host.send(to_prepare("GetSelectedImgPath", a + "?" + b));
  host.send(frames(10));
  // Kept for the check after the empty answer, which must find this same list.
  const Json paths = Json::array({a, b});

  // "": the path list stays, photos count as chosen, and nothing is rebuilt.
  HostReply empty = host.send(to_prepare("GetSelectedImgPath", ""));
  empty = host.send(frames(5));
  EXPECT_FALSE(empty.has_log("Setting images into CardImageLoop"));
  EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_splitPath")), paths);
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isImageSelect")), true);

  // After ClearImages the list keeps its length with blank entries: loading stops at the first.
  host.send({{"cmd", "call"}, {"object", "ThemeController"}, {"component", "ThemeController"}, {"op", "ClearImages"}});
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isImageSelect")), false);
  // The preview is asked for directly, with the cleared list still two entries long. The first
  // blank entry fails, the photo list stays empty, and the chosen flag, which ClearImages had set
  // to false, is true again.
  ASSERT_TRUE(host.send(to_prepare("AfterInfoCreatePreview", nullptr)).ok());
  HostReply r = host.send(frames(10));
  EXPECT_TRUE(r.has_log("LOG IS :-2 Error 1 : no image file named (the path is empty)"));
  EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_splitPath")), Json::array({"", ""}));
  EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "Card_GetImages")), Json::array());
  EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "isImageSelect")), true);
  EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), false);
}

TEST(UserMaterial, SongAnswers) {
  // A new song: the preview restarts and the mixer plays that file.
  {
    HostDriver host = app({"--platform", "android"});
    open_preview(host, kCard);
    HostReply ask = host.send({{"cmd", "click"}, {"object", "ChooseSong"}});
    EXPECT_EQ(calls_of(ask, "ChooseMusic"), std::vector<Json>{Json::array({"<activity>"})});
    const std::string song = kSongs + "slideshow.mp3";
    HostReply r = host.send(to_prepare("GetSelectedMusicPath", song));
    EXPECT_TRUE(r.has_log("Music path : " + song));
    host.send(frames(10));
    EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "audioPath")), song);
    EXPECT_EQ(value_of(host, get("MusicManager", "AudioSource", "clip")), song);
    EXPECT_EQ(value_of(host, get_object("Canvas/ImageSelectLoading", "active")), false);
    // The position is measured from here and not from zero, since the song has already played for
    // some of the frames above. At 30 frames a second the next 30 must move it on by 1.0 second.
    double t0 = value_of(host, get("MusicManager", "AudioSource", "time")).get<double>();
    host.send(frames(30));
    EXPECT_NEAR(value_of(host, get("MusicManager", "AudioSource", "time")).get<double>() - t0, 1.0, 0.05);
  }
  // No new song: a playing preview resumes its song; a frozen one replays from the start.
  for (bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen" : "playing");
    HostDriver host = app({"--platform", "android"});
    open_preview(host, kCard);
    host.send({{"cmd", "click"}, {"object", "ChooseSong"}});  // pauses the song
    host.send(frames(5));
    // The click has paused the song, so this is the position to compare with: about one second,
    // from the frames open_preview ran.
    double paused = value_of(host, get("MusicManager", "AudioSource", "time")).get<double>();
    if (frozen) host.send(set_class("Time", "timeScale", 0));
    Json before = value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview"));
    ASSERT_TRUE(host.send(to_prepare("GetNullSong", "")).ok());
    EXPECT_EQ(value_of(host, get_class("Time", "timeScale")), 1.0);
    // Frozen: 10 frames let a restarted song reach at most a third of a second, well below the
    // paused position of about one. Playing: 30 frames must add a full second to the position
    // where it was paused.
    host.send(frames(frozen ? 10 : 30));
    double now = value_of(host, get("MusicManager", "AudioSource", "time")).get<double>();
    if (frozen)
      EXPECT_LT(now, paused - 0.3);  // the song started again, a third of a second ago at most
    else
      EXPECT_NEAR(now - paused, 1.0, 0.05);
    EXPECT_EQ(value_of(host, get("ThemePrepare", "ThemePrepare", "DownloadPreview")), before);
  }
}

}  // namespace
}  // namespace kestrava::testing
