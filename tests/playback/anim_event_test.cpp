// The slideshow's animation events: the photo counting of CheckImageCount pass after pass, the
// background, the endings, and the small receivers (AnimationEnabled, StopCapturing, VideoImageFlip).
#include <gtest/gtest.h>

#include "capture/capture_control.h"
#include "common/frame_time.h"
#include "common/log.h"
#include "engine/audio/audio_clip_asset.h"
#include "engine/audio/clip_data.h"
#include "engine/render/renderer.h"
#include "engine/scene/class_registry.h"
#include "engine/scene/scene_data.h"
#include "engine/scene/world.h"
#include "platform/animation.h"
#include "platform/component_registry.h"
#include "playback/anim_event.h"
#include "playback/animation_enabled.h"
#include "playback/stop_capturing.h"
#include "playback/video_image_flip.h"
#include "playback/video_image_loop.h"
#include "shell/main_menu.h"
#include "shell/music_manager.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"
#include "tests/playback/named_photos.h"
#include "tests/support/core_engine.h"
#include "tests/support/counting_capture.h"

namespace kestrava {
namespace {

using testing::CountingCapture;

// Drives a slideshow built from data through its animation events and checks the pictures,
// animator flags, counters, time scale, logs and sounds that result. SetUp() makes the theme state
// and the ThemePrepare object; slideshow() then builds the show and sets show, loop, events and
// animator, so slots() and the event calls of a slideshow test must come after it. Photos enter
// through set_photos() and isImageSelect, and the events are called by name, as an animation would
// call them. Tests that run several cases call new_run() before each one, because counters, flags
// and a paused time scale would otherwise carry over.
class AnimEvents : public ::testing::Test {
 protected:
  testing::TestEngine engine_{testing::core_engine_options()};
  void SetUp() override {
    state = scenes::create_object("ThemeController").add_component<ThemeController>();
    prepare = scenes::create_object("ThemePrepare").add_component<ThemePrepare>();
    engine::run_frame(1.0 / 30);
    // This is a static member, so a new ThemePrepare does not by itself clear what an earlier run
    // left in it.
    ThemePrepare::data = TextData{};
    // The endings pause by setting the time scale to 0; without this reset, a case after a paused
    // one would start halted.
    time::set_scale(1);
  }
  // Only state and prepare are renewed here. The pointers show, loop, events and animator keep
  // their old values until slideshow() runs again, so they must not be read before that.
  void new_run() {
    engine_.restart();
    SetUp();
  }

  static AssetRef<Sprite> photo(const std::string& name) { return testing::named_photo(name); }
  void set_photos(int n) { testing::set_named_photos(*state, n); }
  // An absent image and an image without a sprite both read as "theme". Otherwise the texture's
  // name identifies the photo, so a sprite must have a texture.
  static std::string shown(const Image* img) { return img && img->sprite ? img->sprite->texture->name : "theme"; }
  // Joins the slots in order with spaces, for instance "p0 p1 theme" when two photos were put into
  // three slots.
  std::string slots() const {
    std::string s;
    for (auto& slot : loop->VideoImg) s += (s.empty() ? "" : " ") + shown(slot.get());
    return s;
  }

  // A slideshow of `slots` slots (each with a framed child), a fade image, a background, and on
  // its root the theme's animator with the three parameters and the event receiver.
  void slideshow(int slot_count) {
    Json children = Json::array(), refs = Json::array();
    for (int i = 0; i < slot_count; ++i) {
      std::string n = "Slot" + std::to_string(i);
      // The size offset is deliberately not zero, so that a test can see it become {0, 0} once a
      // photo is shown. The framed child has its own Image because the photo must reach that one
      // too.
      children.push_back({{"name", n}, {"rect", {{"sizeOffset", {50, 60}}}}, {"components", {{{"class", "Image"}}}},
                          {"children", {{{"name", "Frame"}, {"rect", Json::object()}, {"components", {{{"class", "Image"}}}}}}}});
      // References are written as paths from the root, so these names must match the child names
      // and the root's name "Show".
      refs.push_back({{"path", "Show/" + n}, {"class", "Image"}});
    }
    children.push_back({{"name", "Fade"}, {"rect", Json::object()}, {"components", {{{"class", "Image"}}}}});
    children.push_back({{"name", "Bg"}, {"rect", Json::object()}, {"components", {{{"class", "Image"}}}}});
    Json fields = {{"VideoImg", refs},
                   {"MainpreviewAnim", {{"path", "Show"}, {"class", "Animator"}}},
                   {"fadeImg", {{"path", "Show/Fade"}, {"class", "Image"}}},
                   {"bgImage", {{"path", "Show/Bg"}, {"class", "Image"}}}};
    tmpl = scene_data::read_tree({{"name", "Show"}, {"rect", Json::object()},
                                  {"components", {{{"class", "Animator"}}, {{"class", "VideoImageLoop"}, {"fields", fields}}, {{"class", "Anim_event"}}}},
                                  {"children", children}},
                                 "show.json");
    auto controller = std::make_shared<AnimatorController>();
    // All three flags start false, so a true flag in a test comes from an event or from the test
    // itself.
    controller->parameters = {{"isLoop", false}, {"isFade", false}, {"isFinish", false}};
    controller->states = {{"Slides", nullptr, 1}};
    // The controller is set on the template before the copy is made, so that the copied Animator
    // has the parameters that the events set.
    tmpl->get_component<Animator>()->controller = controller;
    show = &scenes::copy_object(*tmpl);
    loop = show->get_component<VideoImageLoop>();
    events = show->get_component<Anim_event>();
    animator = show->get_component<Animator>();
  }
  // The preview shell's replay panel, hidden.
  SceneObject& shell() {
    SceneObject& panel = scenes::create_object("ReplayPanel");
    // The panel starts hidden, so finding it active later proves that an ending showed it.
    panel.set_active(false);
    scenes::create_object("MainMenu").add_component<MainMenu>()->replayPanel = Ref<SceneObject>(&panel);
    return panel;
  }

  ThemeController* state = nullptr;
  ThemePrepare* prepare = nullptr;
  std::shared_ptr<SceneObject> tmpl;
  SceneObject* show = nullptr;
  VideoImageLoop* loop = nullptr;
  Anim_event* events = nullptr;
  Animator* animator = nullptr;
};

// Each trace makes as many calls as there are photos. With 7 photos and 3 slots, calls 3 and 6
// load the next pass and call 7 raises isFade.
TEST_F(AnimEvents, CheckImageCountBringsInThePhotosPassAfterPass) {
  // After each call: what the slots and the fade image show, and the animator's flags.
  struct Step {
    // The defaults describe a running show, so the table only spells out flags in the steps where
    // something ends.
    std::string slots, fade;
    bool fade_flag = false, finish = false, paused = false;
  };
  struct Trace {
    int photos;
    std::vector<Step> calls;
  };
  // The photo count decides the ending. A multiple of the slot count ends with isFinish: 6 photos
  // also pause the preview, while 3 photos, a single pass, do not. A remainder ends with isFade: 7
  // leaves one photo for the last pass, and 2 never fill the first.
  const Trace traces[] = {
      {7,
       {{"p0 p1 p2", "theme"}, {"p0 p1 p2", "theme"}, {"p3 p4 p5", "theme"},  // a full pass
        {"p3 p4 p5", "theme"}, {"p3 p4 p5", "theme"}, {"p6 p4 p5", "p6"},     // the last pass of one photo
        {"p6 p4 p5", "p6", true}}},
      {6,
       {{"p0 p1 p2", "theme"}, {"p0 p1 p2", "theme"}, {"p3 p4 p5", "p5"},  // loaded as a last pass
        {"p3 p4 p5", "p5"}, {"p3 p4 p5", "p5"}, {"p3 p4 p5", "p5", false, true, true}}},
      {3, {{"p0 p1 p2", "theme"}, {"p0 p1 p2", "theme"}, {"p0 p1 p2", "theme", false, true, false}}},
      {2, {{"p0 p1 theme", "p1"}, {"p0 p1 theme", "p1", true}}},
  };
  for (const Trace& t : traces) {
    new_run();
    SceneObject& panel = shell();
    set_photos(t.photos);
    // Without this flag CheckImageCount leaves its counters alone, and no later pass would load.
    prepare->isImageSelect = true;
    slideshow(3);
    loop->loadImage1();
    for (std::size_t i = 0; i < t.calls.size(); ++i) {
      const Step& want = t.calls[i];
      // Calling by name on the root also checks that the operation is registered and reaches the
      // right one of the root's components.
      call_operation(*show, "CheckImageCount", nullptr);
      const std::string label = "P = " + std::to_string(t.photos) + ", call " + std::to_string(i + 1);
      EXPECT_EQ(slots(), want.slots) << label;
      EXPECT_EQ(shown(loop->fadeImg.get()), want.fade) << label;
      EXPECT_EQ(animator->get_bool("isFade"), want.fade_flag) << label;
      EXPECT_EQ(animator->get_bool("isFinish"), want.finish) << label;
      EXPECT_EQ(panel.active_self(), want.paused) << label;
      EXPECT_EQ(time::scale(), want.paused ? 0.0f : 1.0f) << label;
    }
    // The total starts at 1, so 7 calls leave it at 8.
    EXPECT_EQ(events->total_image(), t.photos + 1) << t.photos;  // counted once per call
  }
}

TEST_F(AnimEvents, PhotoNumbersFollowTheCountersOverManyPasses) {
  // Twelve photos through five slots: 0-4, then 5-9 at the fifth call, then 10 and 11 at the tenth,
  // and the fade signalled at the twelfth.
  set_photos(12);
  prepare->isImageSelect = true;
  slideshow(5);
  loop->loadImage1();
  // The first pass takes 5 of the 12 photos, which leaves 7.
  EXPECT_EQ(loop->remImage, 7);
  std::vector<std::string> seen;
  for (int call = 1; call <= 12; ++call) {
    call_operation(*show, "CheckImageCount", nullptr);
    seen.push_back(slots());
    EXPECT_EQ(animator->get_bool("isFade"), call == 12) << call;
  }
  // Entry i of seen holds the slots after call i + 1, so this is call 4, the last one before the
  // second pass.
  EXPECT_EQ(seen[3], "p0 p1 p2 p3 p4");
  EXPECT_EQ(seen[4], "p5 p6 p7 p8 p9");
  // The second pass lowers the rest from 7 to 2. The final pass of two photos does not lower it
  // further, as this is read after all twelve calls.
  EXPECT_EQ(loop->remImage, 2);
  // The last pass only replaces as many slots as it has photos; the other three keep those of the
  // pass before.
  EXPECT_EQ(seen[9], "p10 p11 p7 p8 p9");
  EXPECT_EQ(shown(loop->fadeImg.get()), "p11");
  // The slot was built with an offset of {50, 60}; loading a photo clears it.
  EXPECT_EQ(loop->VideoImg[0]->object().rect_transform()->size_offset, (Vec2{0, 0}));
  EXPECT_EQ(shown(show->find_child("Slot1/Frame")->get_component<Image>()), "p11");
  EXPECT_FALSE(animator->get_bool("isFinish"));
}

TEST_F(AnimEvents, WithoutChosenPhotosTheCountingEventsChangeNothing) {
  set_photos(7);
  prepare->isImageSelect = false;
  slideshow(3);
  // The first load does not depend on isImageSelect, so the slots hold photos even in this test.
  loop->loadImage1();
  // Emptied so that any photo set by BGChange would show up in the check below.
  loop->bgImage->sprite = nullptr;
  // Four calls go past the third, where a show with chosen photos would load its next pass.
  for (int i = 0; i < 4; ++i) {
    call_operation(*show, "CheckImageCount", nullptr);
    call_operation(*show, "BGChange", nullptr);
  }
  EXPECT_EQ(events->cnt_image_count(), 1);
  EXPECT_EQ(events->total_image(), 1);
  EXPECT_EQ(slots(), "p0 p1 p2");
  EXPECT_EQ(shown(loop->bgImage.get()), "theme");
}

TEST_F(AnimEvents, ASlotWithoutAnImageStopsThePassAndTheCountRunsOn) {
  set_photos(7);
  prepare->isImageSelect = true;
  slideshow(3);
  loop->loadImage1();
  // An empty reference in the middle shows both sides of the stop: slot 0 comes before it and slot
  // 2 after it.
  loop->VideoImg[1] = Ref<Image>();
  for (int i = 0; i < 3; ++i) call_operation(*show, "CheckImageCount", nullptr);
  EXPECT_EQ(shown(loop->VideoImg[0].get()), "p3");  // filled before the missing slot
  EXPECT_EQ(shown(loop->VideoImg[2].get()), "p2");  // never reached
  // 7 photos less the 3 of the first pass. The interrupted pass ends before it lowers this number.
  EXPECT_EQ(loop->remImage, 4);
  EXPECT_EQ(events->cnt_image_count(), 4);  // not reset: past S, no later pass loads
  // Calls 4 to 6 would include another pass if the count had been reset. It was not, so slot 0
  // keeps p3.
  for (int i = 0; i < 3; ++i) call_operation(*show, "CheckImageCount", nullptr);
  EXPECT_EQ(shown(loop->VideoImg[0].get()), "p3");
  EXPECT_FALSE(animator->get_bool("isFade"));
  call_operation(*show, "CheckImageCount", nullptr);  // the count meets P: the short-list block fires
  EXPECT_TRUE(animator->get_bool("isFade"));
  EXPECT_FALSE(animator->get_bool("isFinish"));
}

TEST_F(AnimEvents, FalseValueAndBackgroundChanges) {
  set_photos(4);
  prepare->isImageSelect = true;
  slideshow(3);
  loop->loadImage1();
  // Raised by hand, so that the false values after falseValue can only come from that event.
  animator->set_bool("isLoop", true);
  animator->set_bool("isFade", true);
  animator->set_bool("isFinish", true);
  // With 4 photos and 3 slots, the third call loads the last pass of one photo, which is what
  // makes is_animation_finish() true.
  for (int i = 0; i < 3; ++i) call_operation(*show, "CheckImageCount", nullptr);
  EXPECT_TRUE(events->is_animation_finish());
  call_operation(*show, "falseValue", nullptr);
  EXPECT_FALSE(animator->get_bool("isLoop"));
  EXPECT_FALSE(animator->get_bool("isFade"));
  EXPECT_FALSE(animator->get_bool("isFinish"));
  EXPECT_FALSE(events->is_animation_finish());
  EXPECT_EQ(events->total_image(), 1);
  EXPECT_EQ(events->cnt_image_count(), 1);  // not touched: it was reset by the last pass
  Image* bg = loop->bgImage.get();
  EXPECT_EQ(bg->color, (Color{50.0f / 255, 50.0f / 255, 50.0f / 255, 1}));
  // falseValue puts the total back to 1, and the background takes photo 1 - 1 = 0.
  EXPECT_EQ(shown(bg), "p0");
  // Three calls raise the total from 1 to 4, so BGChange picks index 3, the last of the four
  // photos.
  for (int i = 0; i < 3; ++i) call_operation(*show, "CheckImageCount", nullptr);
  call_operation(*show, "BGChange", nullptr);
  EXPECT_EQ(shown(bg), "p3");  // photo totalImage - 1
  // The total is now 5, and index 4 lies just past the end of the list.
  call_operation(*show, "CheckImageCount", nullptr);
  // Capturing starts only here, so that lines logged by the earlier calls do not count against
  // BGChange.
  LogCapture log;
  call_operation(*show, "BGChange", nullptr);
  EXPECT_EQ(shown(bg), "p3");  // past the end of the list: kept, quietly
  EXPECT_TRUE(log.lines().empty());

  // Without photos the tint still applies; the missing photo is dropped.
  new_run();
  // The new theme state has been given no photos, so the tint is tested apart from the picture.
  slideshow(3);
  call_operation(*show, "falseValue", nullptr);
  EXPECT_EQ(loop->bgImage->color, (Color{50.0f / 255, 50.0f / 255, 50.0f / 255, 1}));
  EXPECT_EQ(shown(loop->bgImage.get()), "theme");
}

TEST_F(AnimEvents, EndingsFinishAndPauseThePreview) {
  struct Case {
    const char* operation;
    bool select, shell;
    bool finish, paused;
    std::vector<std::string> lines;
  };
  // DefaultImagePreview ends the show only when no photos were chosen, while isVideoFinish ends it
  // in both of its rows. Pausing and the "Stopping..." line also need the preview shell; without
  // it only isFinish is set.
  const Case cases[] = {
      {"DefaultImagePreview", false, true, true, true, {"Stopping..."}},
      {"DefaultImagePreview", false, false, true, false, {}},
      {"DefaultImagePreview", true, true, false, false, {}},
      {"isVideoFinish", true, true, true, true, {"Called from m6", "Video is Finished.!", "Stopping..."}},
      {"isVideoFinish", false, false, true, false, {"Called from m6", "Video is Finished.!"}},
  };
  for (const Case& c : cases) {
    new_run();
    SceneObject* panel = c.shell ? &shell() : nullptr;
    prepare->isImageSelect = c.select;
    slideshow(3);
    LogCapture log;
    call_operation(*show, c.operation, nullptr);
    const std::string label = std::string(c.operation) + (c.select ? " select" : "") + (c.shell ? " shell" : "");
    EXPECT_EQ(animator->get_bool("isFinish"), c.finish) << label;
    EXPECT_EQ(time::scale(), c.paused ? 0.0f : 1.0f) << label;
    if (panel) {
      EXPECT_EQ(panel->active_self(), c.paused) << label;
    }
    std::vector<std::string> got;
    // Keeps just the three expected messages, in the order they were logged, so unrelated log
    // lines cannot fail the comparison.
    for (const std::string& l : log.lines())
      if (l == "Stopping..." || l == "Called from m6" || l == "Video is Finished.!") got.push_back(l);
    EXPECT_EQ(got, c.lines) << label;
  }
}

TEST_F(AnimEvents, AnimationEnabledSwitchesTheCardAnimatorOn) {
  tmpl = scene_data::read_tree(Json::parse(R"({"name": "Card", "components": [{"class": "AnimationEnabled",
      "fields": {"CardAnimatorAnim": {"path": "Card/Heart", "class": "Animator"}}}],
    "children": [{"name": "Heart", "components": [{"class": "Animator", "enabled": false}]}]})"), "card.json");
  SceneObject& card = scenes::copy_object(*tmpl);
  engine::run_frame(1.0 / 30);
  auto* enabler = card.get_component<AnimationEnabled>();
  EXPECT_EQ(AnimationEnabled::instance.get(), enabler);
  Animator* heart = card.find_child("Heart")->get_component<Animator>();
  // Switched off once more after the frame, so that only the CardAnim call can explain the
  // animator being on.
  heart->set_enabled(false);
  LogCapture log;
  call_operation(card, "CardAnim", nullptr);
  EXPECT_TRUE(heart->enabled());
  EXPECT_FALSE(log.contains("exanim"));
  // With the reference emptied, the event must log its message instead of failing. The capture
  // covers both calls, so the check for silence has to come before this one.
  enabler->CardAnimatorAnim = Ref<Animator>();
  call_operation(card, "CardAnim", nullptr);
  EXPECT_TRUE(log.contains("LOG IS :-exanimno card animator is set"));
}

TEST_F(AnimEvents, StopCapturingEndsTheSongsAndInTheRenderingSceneTheRecording) {
  enum class Capture { none, enabled };
  struct Case {
    const char* scene;
    bool slideshow_loop;
    Capture capture;
    int stops;
    std::string report;
  };
  // The songs stop in every row. The recording is ended only in CardSlideScene, with or without a
  // slideshow, and a report is expected only when that scene has no capture controller.
  const Case cases[] = {
      {"Preview", true, Capture::enabled, 0, ""},
      {"Preview", false, Capture::enabled, 0, ""},
      {"CardSlideScene", true, Capture::enabled, 1, ""},
      {"CardSlideScene", true, Capture::none, 0, "LOG IS :-Stop Capturing : there is no capture controller"},
      // Another kind of theme carrying the receiver: no slideshow song, the recording still ends.
      {"CardSlideScene", false, Capture::enabled, 1, ""},
  };
  for (const Case& c : cases) {
    new_run();
    // The scene list holds one empty scene with the case's name, which makes the name the only
    // difference between scenes. It is loaded before the players are created, so that loading
    // cannot remove them.
    engine::set_scene_list({{c.scene, Json{{"name", c.scene}, {"objects", Json::array()}}, "s.json"}});
    ASSERT_TRUE(engine::load_scene_now(0));
    SceneObject& player = scenes::create_object("MusicManager");
    AudioSource* music = player.add_component<AudioSource>();
    player.add_component<MusicManager>()->audioSourceMp3 = Ref<AudioSource>(music);
    CountingCapture* capture = c.capture == Capture::enabled ? scenes::create_object("Capture").add_component<CountingCapture>() : nullptr;
    // Stays null for the other kind of theme. The checks below use it as a guard, because loop may
    // then still point to the slideshow of an earlier case.
    AudioSource* song = nullptr;
    if (c.slideshow_loop) {
      slideshow(3);
      song = show->add_component<AudioSource>();
      loop->SlideshowAudioGeneral = Ref<AudioSource>(song);
      // A dark tint, so that the return to white shows that the receiver reset the background.
      loop->bgImage->color = {0.2f, 0.2f, 0.2f, 1};
    }
    // The clip has 88200 samples and the test runs no frame after play(), so a silent source means
    // it was stopped, not that the clip ran out.
    auto clip = audio::make_audio_clip(audio::make_clip(std::vector<float>(2 * 44100, 0.5f), {}), "tone", "tone");
    music->clip = clip;
    music->play();
    if (song) {
      song->clip = clip;
      song->play();
    }
    SceneObject& ender = scenes::create_object("Ending");
    auto* stop = ender.add_component<StopCapturing>();
    EXPECT_EQ(StopCapturing::instance.get(), stop);
    LogCapture log;
    call_operation(ender, "stopCaptur", nullptr);
    const std::string label = std::string(c.scene) + (c.slideshow_loop ? " slideshow" : " other theme");
    EXPECT_FALSE(music->is_playing()) << label;
    if (song) {
      EXPECT_FALSE(song->is_playing()) << label;
      EXPECT_EQ(loop->bgImage->color, (Color{1, 1, 1, 1})) << label;
    }
    if (capture) {
      EXPECT_EQ(capture->stops, c.stops) << label;
    }
    if (c.report.empty()) {
      // When no report is expected, neither the message about the controller nor a failure may
      // appear in the log.
      EXPECT_FALSE(log.contains("Stop Capturing")) << label;
      EXPECT_FALSE(log.contains("failed")) << label;
    } else {
      EXPECT_TRUE(log.contains(c.report)) << label;
    }
  }
}

TEST_F(AnimEvents, VideoImageFlipMirrorsThePictureAfterTheUpdates) {
  tmpl = scene_data::read_tree(Json::parse(R"({"name": "Flip", "rect": {}, "components": [{"class": "Image"},
      {"class": "VideoImageFlip", "fields": {"imgDuplicate": {"path": "Flip/Source", "class": "Image"}}}],
    "children": [{"name": "Source", "rect": {}, "components": [{"class": "Image"}]}]})"), "flip.json");
  SceneObject& flip = scenes::copy_object(*tmpl);
  Image* source = flip.find_child("Source")->get_component<Image>();
  source->sprite = photo("mirrored");
  engine::run_frame(1.0 / 30);
  EXPECT_EQ(shown(flip.get_component<Image>()), "mirrored");
  // Clearing the source must clear the mirror too, which shows that the picture is taken again
  // each frame and not only once.
  source->sprite = nullptr;
  engine::run_frame(1.0 / 30);
  EXPECT_EQ(shown(flip.get_component<Image>()), "theme");
  // With no source at all the component has to skip its work without logging.
  flip.get_component<VideoImageFlip>()->imgDuplicate = Ref<Image>();
  LogCapture log;
  engine::run_frame(1.0 / 30);  // nothing to mirror: quiet
  EXPECT_TRUE(log.lines().empty());
}

// The mirror takes the picture, not the way the source fits it: a covering mirror of a stretched
// slot still shows the photo at its shape.
TEST_F(AnimEvents, AFlipImageFitsTheMirroredPhotoItsOwnWay) {
  // The screen has the same size as the canvas's reference resolution, so sizes in the data can be
  // read as pixels.
  rendering::set_screen_size(72, 128);
  scenes::create_object("Main Camera").add_component<Camera>()->backgroundColor = {0, 0, 0, 1};
  tmpl = scene_data::read_tree(Json::parse(R"({"name": "Canvas", "components": [{"class": "Canvas",
      "fields": {"referenceResolution": [72, 128]}}], "children": [
    {"name": "Flip", "rect": {"sizeOffset": [48, 48]},
     "components": [{"class": "Image", "fields": {"pictureFit": "Cover"}},
      {"class": "VideoImageFlip", "fields": {"imgDuplicate": {"path": "Canvas/Source", "class": "Image"}}}]},
    {"name": "Source", "rect": {"sizeOffset": [0, 0]}, "components": [{"class": "Image"}]}]})"), "flip.json");
  SceneObject& canvas = scenes::copy_object(*tmpl);
  // A picture three times as wide as high: red, green and blue thirds.
  auto t = std::make_shared<Texture>();
  // At 48 x 16, covering the 48 x 48 mirror scales the picture by 3 to 144 x 48, and the middle 48
  // columns are exactly the green third.
  t->width = 48;
  t->height = 16;
  t->rgba.assign(48 * 16 * 4, 0);
  for (int i = 0; i < 48 * 16; ++i) {
    // Column / 16 gives 0, 1 or 2, which selects the red, green or blue byte. Column 20, for
    // example, gives 1, green.
    t->rgba[i * 4 + (i % 48) / 16] = 255;
    t->rgba[i * 4 + 3] = 255;
  }
  canvas.find_child("Source")->get_component<Image>()->sprite = Sprite::create(t);
  engine::run_frame(1.0 / 30);
  engine::run_frame(1.0 / 30);  // mirrored after the updates, so drawn from the next frame on
  const raster::Surface& screen = render::screen_surface();
  // The 48 x 48 mirror in the middle of the screen shows only the green third, undistorted.
  for (int x : {18, 36, 54}) EXPECT_EQ(screen.row(64)[x], raster::pack(0, 255, 0, 255)) << x;
}

}  // namespace
}  // namespace kestrava
