/*
 * Drives the card, slideshow and text theme loops in process, along with the text writers they
 * share, and checks what they leave in the scene, the ThemeController and the log. The loop tests
 * describe a small object tree in JSON, copy it into the scene, then either call an operation
 * directly or run one frame so that the component's start does the work. They share the fixture's
 * ThemeController and the static record ThemePrepare::data, which has to be filled in after SetUp
 * because SetUp empties it. Tables that need independent cases call new_run between them.
 */
#include <gtest/gtest.h>

#include <map>

#include "capture/capture_control.h"
#include "common/frame_time.h"
#include "common/log.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/device_clock.h"
#include "engine/scene/scene_data.h"
#include "engine/scene/world.h"
#include "platform/component_registry.h"
#include "playback/card_image_loop.h"
#include "playback/month_names.h"
#include "playback/text_theme_loop.h"
#include "playback/theme_texts.h"
#include "playback/video_image_loop.h"
#include "shell/music_manager.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"
#include "tests/playback/named_photos.h"
#include "tests/support/core_engine.h"
#include "tests/support/counting_capture.h"

namespace kestrava {
namespace {

using testing::CountingCapture;

// Starts the device clock on 5 March 2022. A record without a month then shows "March" in the
// start test, whatever day the suite runs.
engine::EngineOptions loop_options() {
  engine::EngineOptions options = testing::core_engine_options();
  options.device_start = LocalDateTime{2022, 3, 5, 14, 7, 9, 42};
  return options;
}

// The engine is the first member, so it exists before SetUp creates objects and is destroyed after
// the template in tmpl.
class ThemeLoops : public ::testing::Test {
 protected:
  testing::TestEngine engine_{loop_options()};
  // Also runs between the cases of a table, and points state and prepare at new objects each time.
  // The record is static and outlives those objects, so it has to be emptied here, after the
  // frame.
  void SetUp() override {
    state = scenes::create_object("ThemeController").add_component<ThemeController>();
    prepare = scenes::create_object("ThemePrepare").add_component<ThemePrepare>();
    engine::run_frame(1.0 / 30);  // the preview controller's start resets the text record
    ThemePrepare::data = TextData{};
  }

  // A fresh engine and the fixture's objects again, for the next case of a table.
  void new_run() {
    // The restart comes first because SetUp creates its objects in the running engine. Pointers
    // taken before this call, including copies of state, must be fetched again.
    engine_.restart();
    SetUp();
  }

  static AssetRef<Sprite> photo(const std::string& name) { return testing::named_photo(name); }
  void set_photos(int n) { testing::set_named_photos(*state, n); }
  // Answers "theme" for an image without a sprite, which is how the trees in these tests begin, so
  // "theme" in an expectation means that no photo was assigned. Otherwise the texture's name tells
  // which photo it is.
  std::string shown(Image* img) const {
    if (!img->sprite) return "theme";
    return img->sprite->texture->name;
  }

  // A slideshow of `slots` slots (each with a framed child), a fade image and its child.
  SceneObject& slideshow(int slots, bool special) {
    Json children = Json::array();
    Json refs = Json::array();
    for (int i = 0; i < slots; ++i) {
      std::string n = "Slot" + std::to_string(i);
      // The size offset is deliberately not zero: the photo test later expects zero, which shows
      // that filling a slot changed it.
      children.push_back({{"name", n}, {"rect", {{"sizeOffset", {50, 60}}}},
                          {"components", {{{"class", "Image"}}}},
                          {"children", {{{"name", "Frame"}, {"rect", Json::object()}, {"components", {{{"class", "Image"}}}}}}}});
      // References are paths from the root's name, such as "Show/Slot0", so they must follow any
      // renaming of the root or the slots.
      refs.push_back({{"path", "Show/" + n}, {"class", "Image"}});
    }
    // The fade image is a child like the slots but stays out of refs, since it goes into its own
    // field and must not count as a slot.
    children.push_back({{"name", "Fade"}, {"rect", Json::object()}, {"components", {{{"class", "Image"}}}},
                        {"children", {{{"name", "Inner"}, {"rect", Json::object()}, {"components", {{{"class", "Image"}}}}}}}});
    Json loop = {{"class", "VideoImageLoop"},
                 {"fields", {{"VideoImg", refs}, {"fadeImg", {{"path", "Show/Fade"}, {"class", "Image"}}}, {"isSpecialTheme", special}}}};
    tmpl = scene_data::read_tree({{"name", "Show"}, {"rect", Json::object()}, {"components", {loop}}, {"children", children}}, "show.json");
    return scenes::copy_object(*tmpl);
  }

  ThemeController* state = nullptr;
  ThemePrepare* prepare = nullptr;
  std::shared_ptr<SceneObject> tmpl;
};

// No frame runs and no method is called after the copy, so the flags must be set while the object
// is created. isTextThemeLoop starts as true to show that creation clears it.
TEST_F(ThemeLoops, SlideshowCreationMarksTheThemeKind) {
  state->isTextThemeLoop = true;
  SceneObject& show = slideshow(3, false);
  EXPECT_TRUE(state->isVideoLopp);
  EXPECT_FALSE(state->isTextThemeLoop);
  EXPECT_EQ(VideoImageLoop::instance.get(), show.get_component<VideoImageLoop>());
}

// Covers fewer, more and no photos for the slots. A plain slideshow leaves surplus slots alone and
// puts the last photo on the fade image; a special theme repeats the photos until the slots are
// full.
TEST_F(ThemeLoops, SlideshowPhotoAssignment) {
  struct Case {
    int photos, slots;
    bool special;
    std::vector<std::string> slots_show;
    std::string fade;
    // Photos still waiting after the first pass: 7 photos in 5 slots leave 7 - 5 = 2, and 0 when
    // they all fit.
    int remImage;
    // Size of the theme's photo list afterwards. The special theme lengthens the list itself, from
    // 2 entries to 5, while the plain one leaves its size as it was.
    std::size_t list_after;
  };
  const Case cases[] = {
      {3, 5, false, {"p0", "p1", "p2", "theme", "theme"}, "p2", 0, 3},
      {2, 5, true, {"p0", "p1", "p0", "p1", "p0"}, "theme", 0, 5},
      {7, 5, false, {"p0", "p1", "p2", "p3", "p4"}, "theme", 2, 7},
      {0, 3, false, {"theme", "theme", "theme"}, "theme", 0, 0},
      {0, 3, true, {"theme", "theme", "theme"}, "theme", 0, 0},
  };
  for (const Case& c : cases) {
    new_run();
    set_photos(c.photos);
    // Created after new_run, so that lines logged during the restart and SetUp don't count.
    LogCapture log;
    SceneObject& show = slideshow(c.slots, c.special);
    auto* loop = show.get_component<VideoImageLoop>();
    // Called directly, with no frame after the copy, so the component's frame-driven work has no
    // part in the result.
    loop->loadImage1();
    std::vector<std::string> got;
    for (auto& slot : loop->VideoImg) got.push_back(shown(slot.get()));
    std::string label = std::to_string(c.photos) + " photos, " + std::to_string(c.slots) + " slots";
    EXPECT_EQ(got, c.slots_show) << label;
    EXPECT_EQ(shown(loop->fadeImg.get()), c.fade) << label;
    // The child of the fade image must follow its parent, in the cases that set a photo and in
    // those that leave it alone.
    EXPECT_EQ(shown(show.find_child("Fade/Inner")->get_component<Image>()), c.fade) << label;
    EXPECT_EQ(loop->remImage, c.remImage) << label;
    EXPECT_EQ(state->Card_GetImages.size(), c.list_after) << label;
    EXPECT_TRUE(log.contains("Setting images into VideoImageLoop"));
    // The error line must appear exactly when there are no photos. The line checked before it
    // appears in every case, so it tells only that the assignment was begun.
    EXPECT_EQ(log.contains("Found an error on VideoImageLoop While setting image  : "), c.photos == 0) << label;
    // A filled slot covers its anchor box, and its framed child shows the same photo.
    if (c.photos > 0) {
      EXPECT_EQ(loop->VideoImg[0]->object().rect_transform()->size_offset, (Vec2{0, 0}));
      EXPECT_EQ(shown(show.find_child("Slot0/Frame")->get_component<Image>()), "p0");
    }
  }
}

// The card wraps around when photos run short: with 2 photos, place 2 takes photo 2 % 2 = 0,
// giving p0, p1, p0. With 5 photos the last two are not shown.
TEST_F(ThemeLoops, CardPhotoAssignmentRepeatsOrCuts) {
  struct Case {
    int photos;
    std::vector<std::string> shows;
    bool error;
  };
  const Case cases[] = {
      {1, {"p0", "p0", "p0"}, false},
      {5, {"p0", "p1", "p2"}, false},
      {2, {"p0", "p1", "p0"}, false},
      {0, {"theme", "theme", "theme"}, true},
  };
  for (const Case& c : cases) {
    new_run();
    set_photos(c.photos);
    Json slots = Json::array(), refs = Json::array();
    for (int i = 0; i < 3; ++i) {
      slots.push_back({{"name", "C" + std::to_string(i)}, {"rect", {{"sizeOffset", {40, 40}}}}, {"components", {{{"class", "Image"}}}}});
      refs.push_back({{"path", "Card/C" + std::to_string(i)}, {"class", "Image"}});
    }
    tmpl = scene_data::read_tree({{"name", "Card"}, {"components", {{{"class", "CardImageLoop"}, {"fields", {{"CardImgs", refs}}}}}}, {"children", slots}}, "card.json");
    SceneObject& card = scenes::copy_object(*tmpl);
    LogCapture log;
    auto* loop = card.get_component<CardImageLoop>();
    loop->StartCardloop();
    std::vector<std::string> got;
    for (auto& s : loop->CardImgs) got.push_back(shown(s.get()));
    EXPECT_EQ(got, c.shows) << c.photos;
    EXPECT_EQ(log.contains("LOG IS :-SetImages : "), c.error) << c.photos;
    EXPECT_EQ(state->Card_GetImages.size(), static_cast<std::size_t>(c.photos));  // never changed
    // A card place keeps the size it was given, whereas a filled slideshow slot is set to a zero
    // offset.
    EXPECT_EQ(loop->CardImgs[0]->object().rect_transform()->size_offset, (Vec2{40, 40}));
  }
}

TEST_F(ThemeLoops, StartsWriteTheKindLengthAndTexts) {
  // An empty string and a missing value are different cases: the empty day is written as it is and
  // replaces the "x" in the text, while the missing month is taken from the device clock.
  ThemePrepare::data.Bdate = "";
  ThemePrepare::data.Bmonth = std::nullopt;
  ThemePrepare::data.data = std::vector<std::string>{"Asha"};
  tmpl = scene_data::read_tree(Json::parse(R"({"name": "Card", "components": [{"class": "CardImageLoop", "fields": {
      "ClipLength": 12, "YourName_BDay_video": [{"path": "Card/N", "class": "Text"}],
      "Date_Bday_video": [{"path": "Card/D", "class": "Text"}], "Month_Bday_video": [{"path": "Card/M", "class": "Text"}]}}],
    "children": [{"name": "N", "components": [{"class": "Text"}]}, {"name": "D", "components": [{"class": "Text", "fields": {"text": "x"}}]},
                 {"name": "M", "components": [{"class": "Text"}]}]})"),
                               "card.json");
  SceneObject& card = scenes::copy_object(*tmpl);
  // Set against the expected result, as is the zero time scale below, so the test fails if the
  // card's start doesn't write them.
  state->isVideoLopp = true;
  time::set_scale(0);
  // The start runs in this frame even though the time scale is 0, and puts the scale back to 1.
  engine::run_frame(1.0 / 30);
  EXPECT_FALSE(state->isVideoLopp);
  EXPECT_FALSE(state->isTextThemeLoop);
  // A ClipLength of 12 is stored as separate texts for seconds and minutes, "12" and "0", and once
  // more as a number.
  EXPECT_EQ(state->TotalThemeTime, "12");
  EXPECT_EQ(state->TotalThemeMinite, "0");
  EXPECT_FLOAT_EQ(state->totalSeconds, 12);
  EXPECT_EQ(time::scale(), 1.0f);
  EXPECT_EQ(card.find_child("N")->get_component<Text>()->text, "Asha");
  EXPECT_EQ(card.find_child("D")->get_component<Text>()->text, "");  // an empty day is a day
  EXPECT_EQ(card.find_child("M")->get_component<Text>()->text, "March");
}

TEST_F(ThemeLoops, NameLinesDayAndMonthRules) {
  // The caller's keep vector holds the objects and has to outlive the returned list, whose
  // references are made from raw component pointers.
  auto make_texts = [](int n, std::vector<std::shared_ptr<SceneObject>>& keep) {
    std::vector<Ref<Text>> out;
    for (int i = 0; i < n; ++i) {
      keep.push_back(std::make_shared<SceneObject>("t" + std::to_string(i), true));
      Text* t = keep.back()->add_component<Text>();
      t->text = "theme" + std::to_string(i);
      out.emplace_back(t);
    }
    return out;
  };
  struct Case {
    std::optional<std::vector<std::string>> lines;
    int texts;
    std::vector<std::string> shown;
    // The name returned for the video: the first line when writing succeeds, "MyVideo" when there
    // are no lines or writing fails, and no value when there are no texts at all.
    std::optional<std::string> name;
    bool error;
  };
  // Running out of lines is an error, having too many is not. Two lines for three texts write A
  // and B, leave "theme2", report the failure and return "MyVideo" even though A was written.
  // Three lines for one text just drop B and C.
  const Case cases[] = {
      {std::vector<std::string>{"A", "B"}, 2, {"A", "B"}, "A", false},
      {std::vector<std::string>{"A", "B"}, 3, {"A", "B", "theme2"}, "MyVideo", true},
      {std::vector<std::string>{"A", "B", "C"}, 1, {"A"}, "A", false},
      {std::nullopt, 2, {"theme0", "theme1"}, "MyVideo", false},
      {std::vector<std::string>{}, 2, {"theme0", "theme1"}, "MyVideo", false},
      {std::vector<std::string>{"A"}, 0, {}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<SceneObject>> keep;
    auto texts = make_texts(c.texts, keep);
    TextData record;
    record.data = c.lines;
    std::vector<std::string> reports;
    auto name = write_name_lines(texts, record, [&](const std::string& s) { reports.push_back(s); });
    std::vector<std::string> got;
    for (auto& t : texts) got.push_back(t->text);
    EXPECT_EQ(got, c.shown);
    EXPECT_EQ(name, c.name);
    // The emptiness check has to come first, since reports[0] doesn't exist when nothing was
    // reported. rfind with position 0 tests whether the report begins with the prefix.
    EXPECT_EQ(!reports.empty() && reports[0].rfind("Text Error : ", 0) == 0, c.error);
  }

  std::vector<std::shared_ptr<SceneObject>> keep;
  auto days = make_texts(2, keep);
  TextData record;
  record.Bdate = std::nullopt;
  record.Bmonth = std::nullopt;
  write_day_texts(days, record, 5, {});
  EXPECT_EQ(days[1]->text, "5");
  // Months count from 1, so 11 picks the table's eleventh entry, November.
  write_month_texts(days, record, 11, {std::begin(kLoopFullMonth), std::end(kLoopFullMonth)}, {});
  EXPECT_EQ(days[0]->text, "November ");  // the loops' table keeps its trailing blank
  // The empty reference in the middle makes writing fail partway: days[0] comes before it and
  // days[1] after it, so the last check shows that the fallback gets past the gap.
  std::vector<Ref<Text>> with_gap = {days[0], Ref<Text>(), days[1]};
  std::vector<std::string> reports;
  record.Bdate = "31";
  write_day_texts(with_gap, record, 5, [&](const std::string& s) { reports.push_back(s); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("S2 : ", 0), 0u);
  EXPECT_EQ(days[1]->text, "5");  // after a failure every text shows today's day
}

// Only the names depend on the scene: MainMenuScene leaves the text's own words, while the month
// is written in both.
TEST_F(ThemeLoops, TextLoopWritesNamesExceptInMainMenuScene) {
  for (const char* scene : {"Preview", "MainMenuScene"}) {
    new_run();
    engine::set_scene_list({{scene, Json{{"name", scene}, {"objects", Json::array()}}, "s.json"}});
    ASSERT_TRUE(engine::load_scene_now(0));  // the theme state survives the load
    // Set after new_run, because SetUp would otherwise replace it with an empty record.
    ThemePrepare::data.data = std::vector<std::string>{"Ravi"};
    tmpl = scene_data::read_tree(Json::parse(R"({"name": "T", "components": [{"class": "TextThemeLoop", "fields": {
        "ClipLength": 9, "nameList": [{"path": "T/N", "class": "Text"}], "monthList": [{"path": "T/M", "class": "Text"}]}}],
      "children": [{"name": "N", "components": [{"class": "Text", "fields": {"text": "own"}}]}, {"name": "M", "components": [{"class": "Text"}]}]})"),
                                 "t.json");
    SceneObject& t = scenes::copy_object(*tmpl);
    engine::run_frame(1.0 / 30);
    EXPECT_TRUE(state->isTextThemeLoop);
    EXPECT_EQ(state->TotalThemeTime, "9");
    EXPECT_EQ(t.find_child("N")->get_component<Text>()->text, std::string(scene) == "Preview" ? "Ravi" : "own") << scene;
    EXPECT_EQ(t.find_child("M")->get_component<Text>()->text, "0");  // the record's month, as it stands
  }
}

// The loaded scene is not CardSlideScene, so stopCaptur must return without trying to stop a
// recording. The log is captured from the start and covers both loops.
TEST_F(ThemeLoops, EndingsOutsideTheRenderingScene) {
  LogCapture log;
  tmpl = scene_data::read_tree(Json::parse(R"({"name": "Card", "components": [{"class": "AudioSource"},
      {"class": "CardImageLoop", "fields": {"ThemeAudioGeneral": {"path": "Card", "class": "AudioSource"}}}]})"), "c.json");
  SceneObject& card = scenes::copy_object(*tmpl);
  card.get_component<CardImageLoop>()->stopCaptur();
  EXPECT_FALSE(log.contains("Stop Capturing"));  // not the rendering scene: nothing to end
  EXPECT_FALSE(log.contains("Stopping..."));     // no preview shell here
  SceneObject& show = slideshow(2, false);
  show.get_component<VideoImageLoop>()->stopCaptur();
  EXPECT_FALSE(log.contains("Stop Capturing"));
}

// Ending a theme here needs both an enabled capture controller and a music manager. If either is
// missing, one line says which, and the recording is not stopped.
TEST_F(ThemeLoops, EndingsInTheRenderingSceneStopTheRecording) {
  enum class Capture { none, disabled, enabled };
  struct Case {
    const char* loop;
    bool music;
    Capture capture;
    std::string report;  // empty: nothing reported
  };
  // A disabled capture controller gives the same report as none at all. Without a music manager
  // even an enabled controller must see no stop.
  const Case cases[] = {
      {"CardImageLoop", true, Capture::enabled, ""},
      {"VideoImageLoop", true, Capture::enabled, ""},
      {"TextThemeLoop", true, Capture::enabled, ""},
      {"CardImageLoop", true, Capture::disabled, "LOG IS :-Stop Capturing : there is no capture controller"},
      {"CardImageLoop", true, Capture::none, "LOG IS :-Stop Capturing : there is no capture controller"},
      {"CardImageLoop", false, Capture::enabled, "LOG IS :-Stop Capturing : there is no music manager"},
  };
  // Each loop class keeps its song in a field of a different name, so the shared tree below looks
  // the name up by class.
  const std::map<std::string, std::string> song_field = {
      {"CardImageLoop", "ThemeAudioGeneral"}, {"VideoImageLoop", "SlideshowAudioGeneral"}, {"TextThemeLoop", "textThemeAudio"}};
  for (const Case& c : cases) {
    SetUp();
    engine::set_scene_list({{"CardSlideScene", Json{{"name", "CardSlideScene"}, {"objects", Json::array()}}, "s.json"}});
    ASSERT_TRUE(engine::load_scene_now(0));
    if (c.music) {
      SceneObject& player = scenes::create_object("MusicManager");
      player.add_component<MusicManager>()->audioSourceMp3 = Ref<AudioSource>(player.add_component<AudioSource>());
    }
    CountingCapture* capture = nullptr;
    if (c.capture != Capture::none) {
      capture = scenes::create_object("Capture").add_component<CountingCapture>();
      capture->set_enabled(c.capture == Capture::enabled);
    }
    Json loop = {{"class", c.loop}, {"fields", {{song_field.at(c.loop), {{"path", "Theme"}, {"class", "AudioSource"}}}}}};
    tmpl = scene_data::read_tree({{"name", "Theme"}, {"components", {{{"class", "AudioSource"}}, loop}}}, "t.json");
    SceneObject& theme = scenes::copy_object(*tmpl);
    LogCapture log;
    // Calling by name lets one line serve three unrelated classes; the null argument stands for a
    // call without a string.
    call_operation(theme, "stopCaptur", nullptr);
    const std::string label = std::string(c.loop) + (c.music ? " with" : " without") + " music, capture " +
                              std::to_string(static_cast<int>(c.capture));
    // Stays null in the case without a controller, where there is no count to check. Otherwise a
    // successful ending stops exactly once, and a reported one not at all.
    if (capture) {
      EXPECT_EQ(capture->stops, c.report.empty() ? 1 : 0) << label;
    }
    if (c.report.empty()) {
      EXPECT_FALSE(log.contains("Stop Capturing")) << label;
    } else {
      EXPECT_TRUE(log.contains(c.report)) << label;
    }
  }
}

}  // namespace
}  // namespace kestrava
