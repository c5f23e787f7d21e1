// The watermark dialog of the preview scene (done, skip, the removal offer and its confirmation)
// and the watermark's texts and anchor groups in the rendering scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/dialogs/dialog_support.h"

namespace kestrava::testing {
namespace {

// Follows the watermark from the dialog in the preview to the texts and corner groups of the
// rendering scene, all through host commands. Done and Skip store a name, report it to the host
// and load the rendering scene, whose start copies the stored name into the texts. Buying the
// removal takes another path: a request to the host, its confirmation message, then a stored mark
// that hides the watermark in one rendering. DialogRun opens the dialog on a loaded theme, while
// WatermarkGroups goes to the rendering scene directly.
constexpr const char* kPanel = "Canvas/WatermarkPanel";
constexpr const char* kNameField = "Canvas/WatermarkPanel/Name";
constexpr const char* kDone = "Canvas/WatermarkPanel/Done";
constexpr const char* kSkip = "Canvas/WatermarkPanel/Skip";
constexpr const char* kOffer = "Canvas/WatermarkPanel/RemoveWatermark";
// Results read in a loop over this array keep its order, so index 2 is the bottom left group in
// each of them.
const char* const kGroups[] = {"Watermark/TopLeft", "Watermark/TopRight", "Watermark/BottomLeft", "Watermark/BottomRight"};

// The preview of a card theme on Android with the watermark dialog open.
class DialogRun {
 public:
  // Setup problems throw here, since gtest's ASSERT macros return from the function and a
  // constructor cannot use them.
  explicit DialogRun(std::vector<std::string> extra = {}) : host(android_app(std::move(extra))) {
    reach_android_preview(host);
    if (!host.send(load_theme(description(kCard))).ok()) throw std::runtime_error("the theme did not load");
    host.send(frames(20));
    // The panel is switched on directly, without the button that would open it.
    HostReply r = host.send({{"cmd", "set"}, {"object", kPanel}, {"field", "active"}, {"value", true}});
    if (!r.ok()) throw std::runtime_error("the dialog did not open: " + r.error());
  }
  // A failed ASSERT leaves only this function; the test that called it goes on.
  void type(const std::string& text) {
    HostReply r = host.send({{"cmd", "input"}, {"object", kNameField}, {"text", text}});
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Reads the object's own active flag, which says nothing about its parents.
  bool shown(const std::string& object) { return value_of(host, get_object(object, "active")).get<bool>(); }
  // The name the rendering scene's watermark texts show, after the scene has started.
  std::vector<std::string> watermark_texts() {
    std::vector<std::string> out;
    for (const char* g : kGroups) out.push_back(value_of(host, get(std::string(g) + "/Name", "Text", "text")));
    return out;
  }

  HostDriver host;
};

class WatermarkDialog : public ::testing::Test {
 protected:
  DialogRun run{{"--log-enabled", "true"}};
  // Bound to a member of run, so run has to stay declared above it: members are initialised in
  // that order.
  HostDriver& host = run.host;
  void type(const std::string& text) { run.type(text); }
  bool shown(const std::string& object) { return run.shown(object); }
};

TEST_F(WatermarkDialog, DoneWithAnEmptyNameAsksForOneAndChangesNothing) {
  // The whole settings object is kept, so an unexpected write to any key shows in the comparison
  // at the end.
  Json before = settings_of(host);
  HostReply r = host.send(click(kDone));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(value_of(host, get("Canvas/WatermarkPanel/EnterMessage", "Text", "text")), "Please Enter Your Name");
  EXPECT_TRUE(calls_of(r, "setWaterTex").empty());
  // Ten more frames would bring out a scene load that was only delayed by the click.
  r = host.send(frames(10));
  EXPECT_TRUE(r.events_of("scene").empty());
  EXPECT_EQ(value_of(host, get_class("Scene", "name")), "Preview");
  EXPECT_TRUE(shown(kPanel));  // the dialog stays open
  EXPECT_EQ(settings_of(host), before);
}

TEST(WatermarkDialogAnswers, DoneAndSkipStoreTheNameTellTheHostAndLoadTheRenderingScene) {
  struct Case {
    const char* what;
    const char* typed;  // none: skip
    const char* button;
    std::string stored;
  };
  // Only an empty name is refused: three spaces are stored as typed. Skip stores its own default
  // name whether or not something was typed.
  for (const Case& c : {Case{"done with a name", "Asha", kDone, "Asha"},
                        Case{"done with spaces only", "   ", kDone, "   "},
                        Case{"done with a name in another script", "आशा", kDone, "आशा"},
                        Case{"skip ignores a typed name", "Ravi", kSkip, "Zorv Master"},
                        Case{"skip", nullptr, kSkip, "Zorv Master"}}) {
    SCOPED_TRACE(c.what);
    DialogRun fresh;  // a run of its own for each case
    if (c.typed) fresh.type(c.typed);
    HostReply r = fresh.host.send(click(c.button));
    ASSERT_TRUE(r.ok()) << r.error();
    auto told = calls_of(r, "setWaterTex");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["thread"], "ui");
    EXPECT_EQ(told[0]["variant"], "CallStaticAndroidMethodWithDataContextParamObj");
    // The activity comes first and the name sits in an array of its own, the shape this call
    // variant passes on.
    EXPECT_EQ(told[0]["args"], Json::array({"<activity>", Json::array({c.stored})}));
    Json stored = settings_of(fresh.host);
    EXPECT_EQ(stored["Name1"], c.stored);
    EXPECT_EQ(stored["IS_WATERMARK"], 1);
    EXPECT_FALSE(fresh.shown(kPanel));
    // Two frames are enough because the click itself has already asked for the scene.
    r = fresh.host.send({{"cmd", "run_until"}, {"scene", "CardSlideScene"}, {"max_frames", 2}});
    ASSERT_TRUE(r.ok()) << r.error();
    fresh.host.send(frames(1));
    // All four groups carry the name, including those that are not shown.
    EXPECT_EQ(fresh.watermark_texts(), std::vector<std::string>(4, c.stored));
  }
}

TEST_F(WatermarkDialog, AFailingHostCallStillLeadsIntoTheRendering) {
  // Set up before the click, so that the call made by Done is the one that fails.
  ASSERT_TRUE(host.send({{"cmd", "fail"}, {"method", "setWaterTex"}, {"error", "host is busy"}}).ok());
  type("Asha");
  HostReply r = host.send(click(kDone));
  EXPECT_TRUE(r.has_log("Exception on the host UI thread: "));
  EXPECT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "CardSlideScene"}, {"max_frames", 2}}).ok());
  // The name is stored even though the host was never told it.
  EXPECT_EQ(settings_of(host)["Name1"], "Asha");
}

TEST_F(WatermarkDialog, TheRemovalIsAskedOfTheHostAndItsConfirmationMarksTheNextRendering) {
  Json before = settings_of(host);
  HostReply r = host.send(click(kOffer));
  auto asked = calls_of(r, "RemoveWatermark");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["variant"], "CallStaticAndroidMethod");
  EXPECT_EQ(asked[0]["args"], Json::array({"<activity>"}));
  // The request alone leaves every setting as it was; only the confirmation below writes the mark.
  EXPECT_EQ(settings_of(host), before);  // nothing until the host confirms
  EXPECT_TRUE(shown(kOffer));

  // The same request again, now answered with an error: it is logged and the offer can be pressed
  // once more.
  ASSERT_TRUE(host.send({{"cmd", "fail"}, {"method", "RemoveWatermark"}, {"error", "no store account"}}).ok());
  r = host.send(click(kOffer));
  EXPECT_TRUE(r.has_log("LOG IS :-E1 : no store account"));
  EXPECT_TRUE(shown(kOffer));  // the offer stays

  // Plays the host's confirmation, which arrives as a message to the scene and not as the return
  // value of the request.
  r = host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "DoneRemoveWatermark"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(settings_of(host)["IsRemoveWatermark"], 1);
  EXPECT_FALSE(value_of(host, get_object(kOffer, "activeInHierarchy")).get<bool>());
}

TEST(WatermarkRemoval, TheMarkNeverOutlivesAnApplicationStart) {
  auto data = std::filesystem::temp_directory_path() / ("kestrava-watermark-" + std::to_string(::getpid()));
  // Clears what an aborted run with the same process id may have left, so the first start begins
  // without settings.
  std::filesystem::remove_all(data);
  {
    HostDriver host = android_app({"--data", data.string()});
    reach_android_preview(host);
    host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "DoneRemoveWatermark"}});
    EXPECT_EQ(settings_of(host)["IsRemoveWatermark"], 1);
    // The first app has to be gone before the second opens the same data folder; exit code 0 shows
    // that it ended normally.
    EXPECT_EQ(host.close_and_wait(), 0);
  }
  HostDriver host = android_app({"--data", data.string()});
  // One frame of the new start is enough to set the mark back, well before the preview.
  host.send(frames(1));
  EXPECT_EQ(settings_of(host)["IsRemoveWatermark"], 0);
  EXPECT_EQ(host.close_and_wait(), 0);
  std::filesystem::remove_all(data);
}

// Loads the rendering scene by name from the preview, without a theme or the dialog, and runs one
// frame so that its components have started.
class WatermarkGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    reach_android_preview(host);
    ASSERT_TRUE(host.send({{"cmd", "load_scene"}, {"name", "CardSlideScene"}}).ok());
    ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "CardSlideScene"}, {"max_frames", 2}}).ok());
    host.send(frames(1));
  }
  std::vector<bool> shown_groups() {
    std::vector<bool> out;
    for (const char* g : kGroups) out.push_back(value_of(host, get_object(g, "active")).get<bool>());
    return out;
  }
  // Calls a method of the group component by name, as one of the scene's events would.
  HostReply event(const char* op) { return host.send(call("Watermark", "App_Identifire_Randomise", op)); }

  HostDriver host = android_app({"--log-enabled", "true"});
};

TEST_F(WatermarkGroups, HidingThenShowingLeavesOneRandomGroupAndEveryGroupComesUp) {
  std::vector<int> picked(4, 0);
  // If the four groups are equally likely, one given group stays out of 40 draws with a chance of
  // 0.75^40, about 1 in 100,000.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(event("SetActiveFalse").ok());
    EXPECT_EQ(shown_groups(), std::vector<bool>(4, false));
    ASSERT_TRUE(event("UpdateIdentifire").ok());
    std::vector<bool> now = shown_groups();
    // Has to be an ASSERT: with no group shown, std::find would give index 4, past the end of
    // picked.
    ASSERT_EQ(std::count(now.begin(), now.end(), true), 1);
    ++picked[std::find(now.begin(), now.end(), true) - now.begin()];
  }
  for (int g = 0; g < 4; ++g) EXPECT_GT(picked[g], 0) << kGroups[g];
}

TEST_F(WatermarkGroups, ShowingWithoutHidingFirstCanLeaveTwoGroups) {
  // The scene starts with one group shown; showing others on top keeps it.
  int most = 0;
  // It takes just one draw that differs from the group shown at the start; 20 equal draws in a row
  // are next to impossible.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(event("UpdateIdentifire").ok());
    std::vector<bool> now = shown_groups();
    most = std::max(most, static_cast<int>(std::count(now.begin(), now.end(), true)));
  }
  EXPECT_GE(most, 2);
}

TEST_F(WatermarkGroups, WithThreeTextsTheSceneStartSetsThoseAndLogsTheShortfall) {
  // Stored before the scene is loaded, because its start is what copies the name into the texts.
  ASSERT_TRUE(host.send({{"cmd", "set_setting"}, {"key", "Name1"}, {"value", "Ravi"}}).ok());
  ASSERT_TRUE(host.send({{"cmd", "load_scene"}, {"name", "WatermarkThreeTexts"}}).ok());
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "WatermarkThreeTexts"}, {"max_frames", 2}});
  ASSERT_TRUE(r.ok()) << r.error();
  r = host.send(frames(1));
  // The missing fourth text is logged, and the three that exist have been set all the same.
  EXPECT_TRUE(r.has_log("Found an error on App_Indentifier"));
  for (const char* t : {"Watermark/A", "Watermark/B", "Watermark/C"}) EXPECT_EQ(value_of(host, get(t, "Text", "text")), "Ravi");
  // A fourth group with no objects shows nothing and fails nothing.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(event("UpdateIdentifire").ok());
}

// The whole road: only where the app's own scene list carries the rendering scene (its loader
// applies the removal mark).
TEST(WatermarkRemovalInTheRendering, TheMarkCoversExactlyTheNextRendering) {
  if (!app_has_rendering_scene()) GTEST_SKIP() << "the app's scene list has no \"CardSlideScene\" yet";
  HostDriver host = android_app({}, std::string(KESTRAVA_SOURCE_DIR) + "/scenes");
  reach_android_preview(host);
  ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());
  host.send(frames(20));
  // Confirmed once, before both renderings, so the second round can only be affected by a mark
  // that was not used up.
  host.send({{"cmd", "message"}, {"object", "ThemePrepare"}, {"op", "DoneRemoveWatermark"}});
  ASSERT_EQ(settings_of(host)["IsRemoveWatermark"], 1);
  for (bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "the first rendering after the removal" : "the rendering after it");
    host.send({{"cmd", "set"}, {"object", kPanel}, {"field", "active"}, {"value", true}});
    host.send(click(kSkip));
    ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "CardSlideScene"}, {"max_frames", 2}}).ok());
    host.send(frames(2));
    // A hidden root is not found by its bare name: read it from the scene's tree.
    Json tree = host.send({{"cmd", "tree"}}).reply["tree"];
    // Stays empty when the tree has no such root, which keeps a missing watermark apart from a
    // hidden one.
    std::optional<bool> shown;
    for (const Json& root : tree.at(0)["objects"])
      if (root["name"] == "Watermark") shown = root["active"].get<bool>();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, !hidden);
    // The mark is already back to 0 while the first rendering still hides the watermark: it is
    // used up on entry, so an interrupted rendering does not pass it on.
    EXPECT_EQ(settings_of(host)["IsRemoveWatermark"], 0);
    // The next round needs the preview with its theme again, since the panel and its Skip button
    // belong to that scene.
    ASSERT_TRUE(host.send({{"cmd", "load_scene"}, {"name", "Preview"}}).ok());
    ASSERT_TRUE(host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 2}}).ok());
    host.send(frames(1));
    ASSERT_TRUE(host.send(load_theme(description(kCard))).ok());  // the host reopens the theme
    host.send(frames(20));
  }
}

}  // namespace
}  // namespace kestrava::testing
