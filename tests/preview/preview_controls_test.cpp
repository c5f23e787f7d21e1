// The preview controller's audio controls, which song player each one reaches, and the host
// message that marks the return from the theme store.
#include <gtest/gtest.h>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

// Checks which of two song players each preview audio control reaches: the music manager or the
// AudioSource on the loaded theme's own loop. The fixture drives one app to the preview scene; a
// case then loads a theme, puts both players into a known state, sets isExternalAudio and calls
// the control. The outcome is read from the players' clocks over a few frames, not from a playing
// flag. The last test sends the message for the return from the store and reads back the fields it
// changes on ThemeController.
constexpr const char* kMusicManager = "MusicManager";

class PreviewControls : public ::testing::Test {
 protected:
  void SetUp() override { reach_preview(host); }

  // Nothing here resets the app, so a second load in one test replaces the theme of the case
  // before. A failed ASSERT leaves only this helper, and the test body goes on.
  void load(const SampleTheme& theme) {
    // Off Android the music manager plays the song its scene data names: here the theme's song file.
    ASSERT_TRUE(host.send({{"cmd", "set"}, {"object", kMusicManager}, {"component", "MusicManager"},
                           {"field", "musicPath"}, {"value", song_path(theme)}}).ok());
    ASSERT_TRUE(host.send(load_theme(description(theme))).ok());
    ASSERT_TRUE(host.send(frames(20)).ok());
  }
  static std::string loop_source(const SampleTheme& theme) { return std::string("Canvas/") + theme.prefab; }
  void source(const std::string& object, const char* op) {
    HostReply r = host.send({{"cmd", "call"}, {"object", object}, {"component", "AudioSource"}, {"op", op}});
    ASSERT_TRUE(r.ok()) << object << "." << op << ": " << r.error();
  }
  void prepare(const char* op) {
    HostReply r = host.send({{"cmd", "call"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"}, {"op", op}});
    ASSERT_TRUE(r.ok()) << op << ": " << r.error();
  }
  void set_external_audio(bool on) {
    HostReply r = host.send({{"cmd", "set"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"},
                             {"field", "isExternalAudio"}, {"value", on}});
    ASSERT_TRUE(r.ok()) << r.error();
  }
  float time_of(const std::string& object) { return value_of(host, get(object, "AudioSource", "time")).get<float>(); }
  // Which of the two song players go on over the next frames.
  std::pair<bool, bool> playing(const std::string& loop) {
    // Both clocks are read before the frames run, so the two answers cover the same three frames.
    // A paused player keeps its time, and equal times count as not playing.
    float music = time_of(kMusicManager), own = time_of(loop);
    host.send(frames(3));
    return {time_of(kMusicManager) > music, time_of(loop) > own};
  }

  // Each TEST_F gets a fresh fixture and so its own app, but the cases looped over inside one test
  // share it.
  HostDriver host = app();
};

TEST_F(PreviewControls, PauseAudioPausesThePlayerOfTheSongThatPlays) {
  struct Case {
    bool external;
    bool music_goes_on, own_goes_on;
  };
  // With external false only the loop's own song stops, so the expected pair is music true, own
  // false; with external true it is the other way round.
  for (Case c : {Case{false, true, false}, Case{true, false, true}}) {
    SCOPED_TRACE(c.external ? "the music manager's song" : "the loop's own song");
    load(kCard);
    // The load has the music manager playing; starting the loop's source too makes both clocks
    // run, so the pause shows which single player it reached.
    source(loop_source(kCard), "play");
    ASSERT_EQ(playing(loop_source(kCard)), std::make_pair(true, true));
    // Set after the load, because loading a theme settles isExternalAudio itself and would
    // overwrite an earlier value.
    set_external_audio(c.external);
    prepare("pauseAudio");
    EXPECT_EQ(playing(loop_source(kCard)), std::make_pair(c.music_goes_on, c.own_goes_on));
  }
}

TEST_F(PreviewControls, ResumeSoundPlaysTheMusicManagerForSlideshowThemes) {
  struct Case {
    SampleTheme theme;
    bool external;
    bool music_goes_on, own_goes_on;
  };
  // The music manager is expected when external is set or the theme is the slideshow. The
  // slideshow with external false therefore still gives true, false, while the card with the same
  // flag gives false, true.
  for (Case c : {Case{kSlideshow, false, true, false}, Case{kCard, false, false, true}, Case{kText, false, false, true},
                 Case{kSlideshow, true, true, false}, Case{kCard, true, true, false}}) {
    SCOPED_TRACE(std::string(c.theme.folder) + (c.external ? ", the music manager's song" : ", the loop's own song"));
    load(c.theme);
    source(kMusicManager, "pause");
    source(loop_source(c.theme), "pause");
    ASSERT_EQ(playing(loop_source(c.theme)), std::make_pair(false, false));
    set_external_audio(c.external);
    prepare("resumeSound");
    EXPECT_EQ(playing(loop_source(c.theme)), std::make_pair(c.music_goes_on, c.own_goes_on));
  }
}

TEST_F(PreviewControls, BackToMainSceneMarksTheBlankPanelWhateverItsArgument) {
  Json state = {{"object", "ThemeController"}, {"component", "ThemeController"}};
  for (Json arg : {Json("false"), Json("0"), Json(""), Json(nullptr), Json("true")}) {
    SCOPED_TRACE(arg.dump());
    Json set_position = state;
    // Any start other than 0 would do: reading 0 afterwards then proves that the message reset the
    // position.
    set_position.update({{"cmd", "set"}, {"field", "CurrentPosition"}, {"value", 7}});
    ASSERT_TRUE(host.send(set_position).ok());
    // Cleared for each argument, or the true left by the previous one would let the check pass
    // unearned.
    Json clear_mark = state;
    clear_mark.update({{"cmd", "set"}, {"field", "isNeedToDisableBlankPanel"}, {"value", false}});
    ASSERT_TRUE(host.send(clear_mark).ok());
    Json message = {{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "BackToMainScene"}};
    // The null case sends the message with no arg member at all, rather than with a null one.
    if (!arg.is_null()) message["arg"] = arg;
    HostReply r = host.send(message);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "isNeedToDisableBlankPanel")), true);
    EXPECT_EQ(value_of(host, get("ThemeController", "ThemeController", "CurrentPosition")), 0);
  }
}

}  // namespace
}  // namespace kestrava::testing
