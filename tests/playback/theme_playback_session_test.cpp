// The sample themes played through a host session (the session `kestrava host` runs, in process so
// that the photos can go straight into the theme state): the slideshow brings twelve photos through
// its five slots pass after pass and ends; the text theme types its lines.
#include <gtest/gtest.h>

#include "engine/host_driver/host_session.h"
#include "platform/texture.h"
#include "theme/theme_controller.h"
#include "tests/support/core_session.h"

namespace kestrava {
namespace {

using Line = host_driver::HostSession::Line;

class ThemeSession : public ::testing::Test {
 protected:
  void SetUp() override {
    host_driver::HostOptions o;
    o.scenes_dir = std::string(KESTRAVA_SOURCE_DIR) + "/scenes";
    o.now = "2022-03-05T14:07:09.042";
    session = testing::open_core_session(o, [this](const Line& l) {
      if (l.value("event", std::string()) == "log") logs.push_back(l.value("text", std::string()));
    });
    ASSERT_TRUE(send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}})["ok"].get<bool>());
    send({{"cmd", "frames"}, {"count", 1}});
  }
  Line send(const Line& command) { return session->handle(command); }
  void load(const std::string& folder, const std::string& prefab) {
    const std::string package = std::string(KESTRAVA_THEMES_DIR) + "/" + folder + ".pkg";
    const std::string song = std::string(KESTRAVA_SOURCE_DIR) + "/themes/" + folder + "/audio/song.mp3";
    Line description = {{"bundlePath", package}, {"prefabName", prefab}, {"imagesPath", ""}, {"musicPath", song}};
    send({{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", description.dump()}});
  }
  Line get(const std::string& object, const std::string& component, const std::string& field) {
    return testing::get_field(*session, object, component, field);
  }
  // Runs until `seconds` of theme time have passed since the last call, in 0.1 s frames.
  void play_to(double seconds) {
    const int n = static_cast<int>((seconds - played) * 10 + 0.5);
    send({{"cmd", "frames"}, {"count", n}, {"dt", 0.1}});
    played += n / 10.0;
  }
  bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }

  std::unique_ptr<host_driver::HostSession> session;
  std::vector<std::string> logs;
  double played = 0;
};

TEST_F(ThemeSession, TwelvePhotosPassThroughTheSlideshowsFiveSlots) {
  load("slideshow", "SlideshowTheme");
  ASSERT_TRUE(send({{"cmd", "run_until"}, {"log", "Final time = "}, {"max_frames", 300}})["ok"].get<bool>());
  // The user's photos as the photo answer leaves them: in the theme state, marked as chosen.
  ThemeController* state = ThemeController::instance.get();
  ASSERT_NE(state, nullptr);
  for (int i = 0; i < 12; ++i) {
    auto t = std::make_shared<Texture>();
    t->width = t->height = 8;
    t->rgba.assign(8 * 8 * 4, static_cast<std::uint8_t>(20 * i));
    t->path = "user/photo" + std::to_string(i) + ".jpg";
    auto sprite = Sprite::create(t);
    sprite->path = t->path;
    state->Card_GetImages.push_back(sprite);
  }
  send({{"cmd", "set"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"}, {"field", "isImageSelect"}, {"value", true}});
  logs.clear();
  send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "replayTheme"}});
  send({{"cmd", "frames"}, {"count", 1}, {"dt", 0.1}});
  played = 0.1;
  // Five slots of 3 s for each of the twelve photos, and the fade: 3 + 36 s.
  EXPECT_TRUE(logged("Final time = 00:39"));

  const std::string stage = "Canvas/SlideshowTheme/Stage/";
  auto slots = [&] {
    std::vector<std::string> shown;
    for (int k = 1; k <= 5; ++k) shown.push_back(get(stage + "Slot" + std::to_string(k) + "/Photo", "Image", "sprite").get<std::string>());
    return shown;
  };
  auto photos = [](std::vector<int> ids) {
    std::vector<std::string> out;
    for (int i : ids) out.push_back("user/photo" + std::to_string(i) + ".jpg");
    return out;
  };
  play_to(14);
  EXPECT_EQ(slots(), photos({0, 1, 2, 3, 4}));
  EXPECT_EQ(get(stage + "Backdrop", "Image", "sprite"), "user/photo4.jpg");
  play_to(16);
  EXPECT_EQ(slots(), photos({5, 6, 7, 8, 9}));
  EXPECT_EQ(get(stage + "Backdrop", "Image", "sprite"), "user/photo5.jpg");
  EXPECT_EQ(get("Canvas/SlideshowTheme", "VideoImageLoop", "remImage"), 2);
  play_to(31);
  EXPECT_EQ(slots(), photos({10, 11, 7, 8, 9}));
  EXPECT_EQ(get(stage + "Fade", "Image", "sprite"), "user/photo11.jpg");
  EXPECT_FALSE(logged("Video is Finished.!"));
  play_to(37.5);  // the fade: the last photo large, the slots gone
  EXPECT_GT(get(stage + "Fade", "Image", "color")[3].get<double>(), 0.9);
  EXPECT_FALSE(logged("Video is Finished.!"));
  play_to(39.5);
  EXPECT_TRUE(logged("Video is Finished.!"));
  EXPECT_TRUE(logged("Stopping..."));
  EXPECT_EQ(send({{"cmd", "get"}, {"class", "Time"}, {"field", "timeScale"}})["value"], 0);
  EXPECT_EQ(get(stage + "Backdrop", "Image", "color")[0], 1);  // the ending clears the tint
  for (const std::string& l : logs) EXPECT_EQ(l.find("failed"), std::string::npos) << l;
}

TEST_F(ThemeSession, TheTextThemeTypesItsTitleAndItsStory) {
  load("text", "TextTheme");
  const std::string inner = "Canvas/TextTheme/Stage/Inner/";
  std::vector<int> ks;
  std::vector<std::string> story;
  for (int i = 0; i < 75; ++i) {
    send({{"cmd", "frames"}, {"count", 1}});
    Line k = send({{"cmd", "get"}, {"object", inner + "Line1"}, {"component", "VisibleCharacterLimiter"}, {"field", "visibleCharacterCount"}});
    if (!k["ok"].get<bool>()) continue;  // the preview is not built yet
    ks.push_back(k["value"].get<int>());
    story.push_back(get(inner + "Story", "Text", "text").get<std::string>());
  }
  ASSERT_GT(ks.size(), 60u);
  // "Congratulations" (15 characters) at 0.1 s each: one step past the end, then the whole title.
  for (std::size_t i = 1; i < ks.size() && ks[i] <= 15; ++i) EXPECT_GE(ks[i], ks[i - 1]) << i;
  EXPECT_EQ(*std::max_element(ks.begin(), ks.end()), 16);
  EXPECT_EQ(ks.back(), 15);
  const std::string sentence = " is so happy to have a special person like you.";
  EXPECT_EQ(story.front(), " ");
  for (const std::string& s : story) EXPECT_EQ(sentence.rfind(s, 0), 0u) << s;  // always a beginning of it
  EXPECT_GT(story.back().size(), 15u);
  EXPECT_EQ(get(inner + "Signature", "Text", "text"), get(inner + "Line2", "Text", "text"));
}

}  // namespace
}  // namespace kestrava
