// The rendering scene's dialogs: the progress against the theme's length, the percentage in the
// device's number format, and the rate-us dialog across exports.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dialogs/dialog_support.h"

namespace kestrava::testing {
namespace {

// Drives the rendering scene through the host's commands and checks its dialogs by what they show,
// log, store and call. RenderingRun launches the app up to the preview, and its render() sets the
// theme's length and enters the rendering scene; tests then run frames, at 30 a second, and read
// the progress box. The rate-us tests follow the stored RateUsDialog value from one export to the
// next: it decides whether ManageRateDialog shows the dialog or goes straight to the share step.
// The last test takes two exports through the app's own scenes.
constexpr const char* kBox = "Dialogs/RenderingDialog/Box";
constexpr const char* kRate = "Dialogs/RateUsDialog";
// With no capture controller in the scene, this log line is how the tests see that the share step
// was reached.
constexpr const char* kNoShare = "DialogManager: there is no capture controller in the scene to share the video";

// A run that has reached the preview scene; `render` enters the rendering scene.
class RenderingRun {
 public:
  // Throws when the preview does not load, so a test never goes on with a half-started app.
  explicit RenderingRun(std::vector<std::string> extra = {}) : host(android_app(std::move(extra))) {
    reach_android_preview(host);
  }
  // Sets the theme's length and enters the rendering scene; returns what its first frame wrote.
  HostReply render(Json total_seconds) {
    // The length is written before any scene is loaded, so it is in place when the rendering scene
    // starts.
    HostReply r = host.send({{"cmd", "set"}, {"object", "ThemeController"}, {"component", "ThemeController"},
                             {"field", "totalSeconds"}, {"value", total_seconds}});
    if (!r.ok()) throw std::runtime_error("totalSeconds: " + r.error());
    // A second export in the same run still stands in the rendering scene; going through the
    // preview makes the load below a fresh entry, with its start code run again.
    if (value_of(host, get_class("Scene", "name")) == "CardSlideScene") {  // back in the preview first
      host.send({{"cmd", "load_scene"}, {"name", "Preview"}});
      host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 2}});
      host.send(frames(1));
    }
    host.send({{"cmd", "load_scene"}, {"name", "CardSlideScene"}});
    r = host.send({{"cmd", "run_until"}, {"scene", "CardSlideScene"}, {"max_frames", 2}});
    if (!r.ok()) throw std::runtime_error("the rendering scene did not load: " + r.error());
    return r;
  }
  std::string percent() { return value_of(host, get(std::string(kBox) + "/Percent", "Text", "text")); }
  float bar() { return value_of(host, get(std::string(kBox) + "/Progress", "Slider", "value")).get<float>(); }
  float fill() { return value_of(host, get(std::string(kBox) + "/Progress/Fill", "Image", "fillAmount")).get<float>(); }
  bool rate_dialog_shown() { return value_of(host, get_object(kRate, "active")).get<bool>(); }

  HostDriver host;
};

TEST(RenderingProgress, TheLengthRoundsHalvesToEvenAndTheBarFollowsTheTimeInTheScene) {
  struct Case {
    float total_seconds;
    int frames;  // at 30 frames per second
    const char* percent;
  };
  // 2.5 s counts as 2 and 3.5 s as 4: one second is half of one and a quarter of the other.
  for (Case c : {Case{2.5f, 30, "50%"}, Case{3.5f, 30, "25%"}, Case{2.5f, 15, "25%"}, Case{3.5f, 60, "50%"},
                 Case{4.5f, 30, "25%"}, Case{1.4f, 15, "50%"}, Case{10.0f, 45, "15%"}}) {
    SCOPED_TRACE(std::to_string(c.total_seconds) + " s after " + std::to_string(c.frames) + " frames");
    RenderingRun run;
    HostReply r = run.render(c.total_seconds);
    r = run.host.send(frames(c.frames));
    EXPECT_EQ(run.percent(), c.percent);
    // std::stof stops at the percent sign, so "50%" reads as 50.
    const float expected = std::stof(c.percent) / 100.0f;
    // One frame of a two-second length is 1/60, about 0.017, so a bar that is a whole frame off
    // fails in those rows.
    EXPECT_NEAR(run.bar(), expected, 0.01f);
    EXPECT_NEAR(run.fill(), expected, 0.01f);
    EXPECT_FALSE(r.has_log("Found an error on Dialog manager"));
  }
}

TEST(RenderingProgress, ALengthThatRoundsToZeroNeverMovesTheBar) {
  // 0.5 is a half and goes to the even 0. Dividing the time by a zero length would give infinity
  // or NaN, which whole_percent refuses with an exception; the empty text, the still bar and the
  // missing error log show no trace of that.
  for (float total : {0.0f, 0.5f, 0.2f}) {
    SCOPED_TRACE(total);
    RenderingRun run;
    HostReply first = run.render(total);
    HostReply r = run.host.send(frames(60));
    EXPECT_EQ(run.percent(), "");
    EXPECT_EQ(run.bar(), 0.0f);
    EXPECT_EQ(run.fill(), 0.0f);
    EXPECT_FALSE(first.has_log("Found an error on Dialog manager"));
    EXPECT_FALSE(r.has_log("Found an error on Dialog manager"));
  }
}

TEST(RenderingProgress, PastTheEndTheBarKeepsItsLastValue) {
  RenderingRun run;
  run.render(2.0f);
  // 50 of 60 frames, about 0.83 of the length; the 15 that follow cross the end at frame 60.
  run.host.send(frames(50));
  const float before_end = run.bar();
  run.host.send(frames(15));  // past two seconds
  const float last = run.bar();
  const std::string text = run.percent();
  EXPECT_GT(last, before_end);
  EXPECT_LE(last, 1.0f);
  // The last value need not be a full 1: 0.95 is 57 of 60 frames, so the final update may lie a
  // few frames before the end.
  EXPECT_GE(last, 0.95f);
  run.host.send(frames(60));
  // Compared exactly, because after the end the bar must not be written with even a slightly
  // different value.
  EXPECT_EQ(run.bar(), last);
  EXPECT_EQ(run.percent(), text);
  EXPECT_LE(run.fill(), 1.0f);
}

TEST(RenderingProgress, ALengthOutsideSixteenBitsIsLoggedAndTheBarStays) {
  struct Case {
    Json total;
    bool fails;
  };
  // Rounding comes before the range check: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768
  // and does not, and -32768.5 goes to the even -32768 and fits.
  for (const Case& c : {Case{40000.0, true}, Case{-40000.0, true}, Case{32767.4, false}, Case{32767.5, true},
                        Case{-32768.5, false}}) {
    SCOPED_TRACE(c.total.dump());
    RenderingRun run;
    run.render(c.total);
    // The error is looked for in the reply to these frames, not in the one render() returns.
    HostReply r = run.host.send(frames(3));
    EXPECT_EQ(r.has_log("Found an error on Dialog manager :- the theme's length"), c.fails);
    if (c.fails) {
      EXPECT_EQ(run.bar(), 0.0f);
    }
  }
}

TEST(RenderingProgress, ThePercentageFollowsTheDevicesNumberFormat) {
  struct Case {
    const char* locale;
    const char* half;
  };
  for (Case c : {Case{"en-US", "50%"}, Case{"fr-FR", "50 %"}, Case{"de-DE", "50 %"}, Case{"en-GB", "50%"},
                 Case{"tr-TR", "%50"}, Case{"ja-JP", "50%"}}) {
    SCOPED_TRACE(c.locale);
    RenderingRun run({"--locale", c.locale});
    run.render(2.0f);
    // 30 frames are one second of two, so each row shows a half and differs only in how it is
    // written.
    run.host.send(frames(30));
    EXPECT_EQ(run.percent(), c.half);
  }
}

TEST(RateUsDialog, OfferedOnTheFirstExportAndNeverAfterRating) {
  RenderingRun run({"--log-enabled", "true"});
  // The key has to be absent at first: that is what makes this the first export, and the scene
  // then stores 1 for it.
  EXPECT_FALSE(settings_of(run.host).contains("RateUsDialog"));
  HostReply r = run.render(10.0f);
  r = run.host.send(frames(1));
  EXPECT_TRUE(r.has_log("Rate us dialog will : Enable"));
  EXPECT_EQ(settings_of(run.host)["RateUsDialog"], 1);
  // Entering the scene only decides about the offer; ManageRateDialog is what brings the dialog
  // up.
  EXPECT_FALSE(run.rate_dialog_shown());

  // As the capture controller does when the host has answered.
  ASSERT_TRUE(run.host.send(call("DialogManager", "DialogManager", "ManageRateDialog")).ok());
  EXPECT_TRUE(run.rate_dialog_shown());
  r = run.host.send(click(std::string(kRate) + "/Box/Rate"));
  ASSERT_EQ(r.events_of("open_url").size(), 1u);
  EXPECT_EQ(r.events_of("open_url")[0]["url"], "https://play.google.com/store/apps/details?id=com.kestrava.app");
  EXPECT_EQ(settings_of(run.host)["RateUsDialog"], 0);
  // The click opens the store page and stores 0 at once, but the share step must not be in the
  // same reply.
  EXPECT_FALSE(r.has_log(kNoShare));
  // The share step follows one second later.
  r = run.host.send({{"cmd", "run_until"}, {"log", kNoShare}, {"max_frames", 40}});
  ASSERT_TRUE(r.ok()) << r.error();
  // One second is 30 frames; one frame of slack is left on either side.
  EXPECT_GE(r.reply["frames"].get<int>(), 29);
  EXPECT_LE(r.reply["frames"].get<int>(), 31);

  // The next export: not offered, the share step at once.
  r = run.render(10.0f);
  r = run.host.send(frames(1));
  EXPECT_TRUE(r.has_log("Rate us dialog will : Disable"));
  r = run.host.send(call("DialogManager", "DialogManager", "ManageRateDialog"));
  // With 0 stored there is no dialog to wait for, so the share line is already in the reply to the
  // call itself.
  EXPECT_TRUE(r.has_log(kNoShare));
  EXPECT_FALSE(run.rate_dialog_shown());
  EXPECT_EQ(settings_of(run.host)["RateUsDialog"], 0);
}

TEST(RateUsDialog, PressingRateTwiceSharesTheVideoOnce) {
  RenderingRun run;
  run.render(10.0f);
  run.host.send(frames(1));
  run.host.send(call("DialogManager", "DialogManager", "ManageRateDialog"));
  const std::string rate = std::string(kRate) + "/Box/Rate";
  HostReply first = run.host.send(click(rate));
  run.host.send(frames(10));
  // Ten frames after the first press its delayed share, due at about 30, is still pending. The
  // second press opens the page again but must not queue another share.
  HostReply second = run.host.send(click(rate));
  EXPECT_EQ(first.events_of("open_url").size(), 1u);
  EXPECT_EQ(second.events_of("open_url").size(), 1u);
  // Long enough for a delay counted from either press to run out, so a second share would show up
  // in this reply.
  HostReply r = run.host.send(frames(60));
  int shares = 0;
  // The comparison adds 1 for each log line that equals the message in full.
  for (const std::string& line : r.logs()) shares += line == kNoShare;
  EXPECT_EQ(shares, 1);
}

TEST(RateUsDialog, LaterSharesAtOnceAndKeepsTheOffer) {
  RenderingRun run({"--log-enabled", "true"});
  // The second round shows that Later leaves the 1 in place: the offer is made again.
  for (int exportNo = 0; exportNo < 2; ++exportNo) {
    SCOPED_TRACE(exportNo);
    run.render(10.0f);
    HostReply r = run.host.send(frames(1));
    EXPECT_TRUE(r.has_log("Rate us dialog will : Enable"));
    run.host.send(call("DialogManager", "DialogManager", "ManageRateDialog"));
    ASSERT_TRUE(run.rate_dialog_shown());
    r = run.host.send(click(std::string(kRate) + "/Box/Later"));
    // Unlike Rate, Later shares within the click's own reply, with no delay.
    EXPECT_TRUE(r.has_log(kNoShare));
    EXPECT_TRUE(r.events_of("open_url").empty());
    EXPECT_EQ(settings_of(run.host)["RateUsDialog"], 1);
  }
}

TEST(RateUsDialog, AStoredValueOtherThanZeroOffersIt) {
  for (int stored : {1, 7, -1, 0}) {
    SCOPED_TRACE(stored);
    RenderingRun run({"--log-enabled", "true"});
    // Stored before the rendering scene is entered, which is where the offer is decided.
    run.host.send({{"cmd", "set_setting"}, {"key", "RateUsDialog"}, {"value", stored}});
    run.render(10.0f);
    HostReply r = run.host.send(frames(1));
    EXPECT_TRUE(r.has_log(stored != 0 ? "Rate us dialog will : Enable" : "Rate us dialog will : Disable"));
    EXPECT_EQ(value_of(run.host, get("DialogManager", "DialogManager", "shouldShowRateUsDialog")), stored != 0);
    // The value stays as it was: 7 and -1 also switch the offer on, but are not rewritten to 1.
    EXPECT_EQ(settings_of(run.host)["RateUsDialog"], stored);
  }
}

// The whole export, through the app's own rendering scene: only where its scene list carries one.
TEST(WholeExport, TheRateDialogOnTheFirstExportThenThePlayerScreenAndThePreview) {
  if (!app_has_rendering_scene()) GTEST_SKIP() << "the app's scene list has no \"CardSlideScene\" yet";
  // The process id keeps test processes that run at the same time out of each other's folder.
  auto videos = std::filesystem::temp_directory_path() / ("kestrava-dialog-videos-" + std::to_string(::getpid()));
  std::filesystem::create_directories(videos);
  HostDriver host = android_app({"--log-enabled", "true"}, std::string(KESTRAVA_SOURCE_DIR) + "/scenes");
  // Given before the app goes on to the preview, so that the recording's path is built from this
  // folder.
  host.send({{"cmd", "answer"}, {"method", "getDirectoryDCIM"}, {"value", videos.string()}});
  reach_android_preview(host);
  ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());
  host.send(frames(20));
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first export" : "the export after rating");
    // Opening the panel and pressing Skip is the way into the rendering scene here, instead of
    // loading the scene by name.
    host.send({{"cmd", "set"}, {"object", "Canvas/WatermarkPanel"}, {"field", "active"}, {"value", true}});
    host.send(click("Canvas/WatermarkPanel/Skip"));
    // 3000 frames are 100 seconds at 30 a second, a bound for a recording that never completes.
    HostReply r = host.send({{"cmd", "run_until"}, {"hostcall", "videoComplete"}, {"max_frames", 3000}});
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string path = calls_of(r, "videoComplete").at(0)["args"].at(0);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    // Plays the host's part: after videoComplete it tells the capture object to stop, and that
    // leads on to the rate decision.
    r = host.send({{"cmd", "message"}, {"object", "Capture"}, {"op", "OnStopCapturing"}});
    EXPECT_TRUE(r.has_log("OnStopCapturing Received"));
    EXPECT_FALSE(value_of(host, get_object("Dialogs/RenderingDialog", "active")).get<bool>());
    // In the first export the share waits for Rate and its one-second delay, so r is replaced by
    // the reply that holds the call. After rating, the OnStopCapturing reply holds it already.
    if (first) {
      ASSERT_TRUE(value_of(host, get_object(kRate, "active")).get<bool>());
      host.send(click(std::string(kRate) + "/Box/Rate"));
      r = host.send({{"cmd", "run_until"}, {"hostcall", "playerscreen"}, {"max_frames", 40}});
    }
    auto shared = calls_of(r, "playerscreen");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0]["target"], "instance");
    // The player screen has to get the very path that videoComplete reported.
    EXPECT_EQ(shared[0]["args"], Json::array({path, "ads"}));
    ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 2}}).ok());
    host.send(frames(1));
    ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());  // the host reopens the theme
    host.send(frames(20));
  }
  std::filesystem::remove_all(videos);
}

}  // namespace
}  // namespace kestrava::testing
