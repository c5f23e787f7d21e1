/*
 * Builds, plays, replays and tears down the theme preview, and hands it over for rendering. A
 * preview is a copy of the theme state's template placed under the canvas; its animator is
 * started, then the loop that fits the theme kind, then the song. The isExternalAudio flag decides
 * whether the audio controls act on the music manager or on the loop's own source, so it must be
 * changed only after the old sound is stopped. Failures are mostly caught per step, so a missing
 * song or animator does not keep the rest from running.
 */
#include "theme/theme_prepare.h"

#include "common/frame_time.h"
#include "common/log.h"
#include "common/number_text.h"
#include "host/caught_failure.h"
#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "platform/animation.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/device_clock.h"
#include "platform/stored_settings.h"
#include "platform/theme_package.h"
#include "playback/card_image_loop.h"
#include "playback/loop_theme_state.h"
#include "playback/month_names.h"
#include "playback/text_theme_loop.h"
#include "playback/video_image_loop.h"
#include "theme/preview_shell.h"
#include "theme/theme_controller.h"

namespace kestrava {

Ref<ThemePrepare> ThemePrepare::instance;
// One static record shared by the controllers, so the texts outlive the controller that filled
// them.
TextData theme_prepare::Texts::data;

// Throws instead of returning null, so a caller outside a try block ends there when no state is
// live.
ThemeController& theme_state() {
  ThemeController* s = ThemeController::instance.get();
  if (!s) throw std::runtime_error("there is no theme state");
  return *s;
}

namespace {
// A theme that cannot start never finishes loading: whoever drives the engine learns why as a
// value, not only the fixed lines of the log.
[[noreturn]] void theme_cannot_start(const std::string& why) {
  ThemeLoadFailure failure;
  if (ThemeController* state = ThemeController::instance.get()) {
    failure.package = state->mDownloadBundlePath;
    // The template name is added only when the template has a root; the report goes out without it
    // otherwise.
    if (state->instantiateObj && state->instantiateObj->root) failure.template_name = state->instantiateObj->root->name();
  }
  failure.reason = "the theme cannot start: " + why;
  report_theme_load_failure(failure);
  throw std::runtime_error(why);
}
}  // namespace

// Accepts null, because callers pass the result of child(0) unchecked. A missing holder or
// animator is reported as a theme load failure before the throw, so the report goes out even where
// the caller catches the exception and carries on.
void play_first_animator(SceneObject* holder) {
  if (!holder) theme_cannot_start("the template has no child to play (its first child carries the animator that plays the theme)");
  Animator* animator = holder->get_component<Animator>();
  if (!animator) theme_cannot_start(holder->path() + " has no animator (the template's first child carries the animator that plays the theme)");
  animator->set_enabled(true);
  animator->play(0);
}

ThemePrepare::ThemePrepare() {
  // The field starts as a copy of the built-in table because it is registered and may be set from
  // outside; InitilizeMovieData checks its length for that reason.
  FullMonth.assign(kPrepareFullMonth.begin(), kPrepareFullMonth.end());
}

namespace {
// Holds the photo flag after the controller is gone.
bool kept_image_select = false;
}

// The live controller's flag wins; once it is destroyed, the value saved by on_destroy answers, so
// the choice can still be read in a scene without a controller.
bool image_select() {
  if (ThemePrepare* prepare = ThemePrepare::instance.get()) return prepare->isImageSelect;
  return kept_image_select;
}
void forget_image_select() { kept_image_select = false; }

void ThemePrepare::on_create() {
  // The first controller stays registered while it lives; a later one is neither registered nor
  // destroyed.
  if (!instance) instance = Ref<ThemePrepare>(this);
}

void ThemePrepare::on_destroy() {
  // Saves the flag when this is the registered controller or none is registered any more.
  // Destroying a spare controller beside a live one leaves the kept value alone.
  if (instance.get() == this || !instance) kept_image_select = isImageSelect;
}

void ThemePrepare::on_start() {
  InitilizeMovieData();
  screen::set_sleep_timeout(screen::kNeverSleep);
  // Only the presence of the key counts, not its value. Without it the texts are still set to
  // today's date, but no preview is built.
  if (!settings::has_key("isInfopreview")) return;
  try {
    set_shown(ImageSelectLoadingPanal, true);
    isExternalAudio = true;
    // The song path is set after the copy exists and before its animator plays, so it is in place
    // when load_music runs.
    build_preview_instance([&] { audioPath = theme_state().mDownloadMusicPath; });
    if (!preview_shell::load_music()) throw std::runtime_error("there is no music manager");
  } catch (const std::exception& e) {
    engine_log::write("found an error  on start : " + std::string(e.what()));
  }
}

void ThemePrepare::on_update() {
  if (input::back_key_down()) GoToDownloadTheme();
}

// Returns the new copy, which DownloadPreview also tracks so that the next destroy_previews call
// can remove it. Throws when the theme state, template or canvas is missing.
SceneObject& ThemePrepare::copy_template_under_canvas() {
  ThemeController& state = theme_state();
  if (!state.instantiateObj || !state.instantiateObj->root)
    throw std::runtime_error("the theme state holds no template");
  SceneObject* canvas = scenes::find_with_tag("Canvas");
  if (!canvas) throw std::runtime_error("no scene object is tagged \"Canvas\"");
  // The checks above come first, so a missing template or canvas leaves the current preview
  // standing.
  destroy_previews();
  SceneObject& copy = scenes::copy_object(*state.instantiateObj->root, canvas);
  // Placed at the origin with no turn, then kept as it is under the canvas.
  if (RectTransform* r = copy.rect_transform()) r->rect_position = {0, 0};
  copy.transform().set_local_position({0, 0, 0});
  copy.transform().set_local_rotation(Quat{});
  DownloadPreview = Ref<SceneObject>(&copy);
  return copy;
}

// Routines call this before their wait, and copy_template_under_canvas calls it again, so previews
// that are already gone must be skipped.
void ThemePrepare::destroy_previews() {
  if (SceneObject* d = DefaultPreview.get()) scenes::destroy(*d);
  if (SceneObject* d = DownloadPreview.get()) scenes::destroy(*d);
}

// Chosen photos take precedence over the text theme flag. With isImageSelect set, the slideshow
// flag picks the video loop and anything else the card loop; without photos only a text theme has
// a loop to start. Callers run this after the new copy is made, since the loops are part of the
// template.
void ThemePrepare::apply_loop_start_rule() {
  ThemeController& state = theme_state();
  // A loop that is not there starts nothing: a text theme given photos, or a template without loop.
  if (isImageSelect) {
    if (state.isVideoLopp) {
      if (VideoImageLoop* loop = VideoImageLoop::instance.get()) loop->Startvideoloop();
    } else if (CardImageLoop* loop = CardImageLoop::instance.get()) {
      loop->StartCardloop();
    }
  } else if (state.isTextThemeLoop) {
    if (TextThemeLoop* loop = TextThemeLoop::instance.get()) loop->StartTextThemeLoop();
  }
}

void ThemePrepare::build_preview_instance(const std::function<void()>& before_play) {
  SceneObject& copy = copy_template_under_canvas();
  // Runs between copying and playing; if the copy fails, the hook is not called and the values it
  // would set stay unchanged.
  if (before_play) before_play();
  play_first_animator(copy.child(0));
}

// Checks the kinds in a fixed order: slideshow, text theme, then card as the fallback. Gives null
// when the state, the loop or its source is missing, which callers treat as having no sound.
AudioSource* ThemePrepare::loop_audio_source() const {
  ThemeController* state = ThemeController::instance.get();
  if (!state) return nullptr;
  if (state->isVideoLopp) {
    VideoImageLoop* loop = VideoImageLoop::instance.get();
    return loop ? loop->SlideshowAudioGeneral.get() : nullptr;
  }
  if (state->isTextThemeLoop) {
    TextThemeLoop* loop = TextThemeLoop::instance.get();
    return loop ? loop->textThemeAudio.get() : nullptr;
  }
  CardImageLoop* loop = CardImageLoop::instance.get();
  return loop ? loop->ThemeAudioGeneral.get() : nullptr;
}

// Leaves isExternalAudio as it is, so a later resume can still tell which player was in use.
void ThemePrepare::pauseAudio() {
  try {
    if (!isExternalAudio) {
      if (AudioSource* s = loop_audio_source()) s->pause();
    } else {
      preview_shell::pause_music();
    }
  } catch (...) {
    // Audio controls end on any failure without a word to the user: a preview without a song or
    // music manager is normal.
    log_caught_failure("pauseAudio");
  }
}

void ThemePrepare::stopMusic() {
  try {
    if (!isExternalAudio) {
      if (AudioSource* s = loop_audio_source()) s->stop();
    } else {
      preview_shell::stop_music();
    }
  } catch (...) {
    // Audio controls end on any failure without a word to the user: a preview without a song or
    // music manager is normal.
    log_caught_failure("stopMusic");
  }
}

void ThemePrepare::resumeSound() {
  try {
    ThemeController* state = ThemeController::instance.get();
    // A slideshow resumes through the music manager even when isExternalAudio is false; the loop's
    // own source is used only for the other two kinds.
    if (isExternalAudio || (state && state->isVideoLopp)) {
      preview_shell::play_music();
    } else if (AudioSource* s = loop_audio_source()) {
      s->play();
    }
  } catch (...) {
    // Audio controls end on any failure without a word to the user: a preview without a song or
    // music manager is normal.
    log_caught_failure("resumeSound");
  }
}

void ThemePrepare::rendering_hand_over() {
  try {
    if (!isExternalAudio) {
      AudioSource* s = loop_audio_source();
      if (!s || !s->clip) throw std::runtime_error("the theme loop has no song to export");
      // The theme's own song is passed on by clip name, so a clip called "song" gives "song.mp3".
      // With external audio, audioPath already holds the path and is left alone.
      audioPath = s->clip->name + ".mp3";
    }
    if (!scenes::load("CardSlideScene")) throw std::runtime_error("Scene \"CardSlideScene\" is not in the scene list");
  } catch (const std::exception& e) {
    log_failure(failure_report::Kind::rendering_scene_not_started, "ex", e.what());
  }
}

void ThemePrepare::InitilizeMovieData() {
  // Starts from a fresh record, which also drops name lines from an earlier edit.
  data = TextData{};
  LocalDateTime now = device_now();
  data.Bdate = int_text(now.day);
  // Months count from 1 and the list from 0, so March (3) reads index 2. A list that does not have
  // 12 entries could be read out of range, so the built-in table is used instead.
  data.Bmonth = FullMonth.size() == 12 ? FullMonth[now.month - 1] : std::string(kPrepareFullMonth[now.month - 1]);
}

void ThemePrepare::LoadDownloadTheme() { start_routine("LoadDwldedTheme", LoadDwldedTheme()); }

Routine ThemePrepare::LoadDwldedTheme() {
  stopMusic();
  InitilizeMovieData();
  destroy_previews();
  co_await wait_seconds(0.1f);

  // Set only after stopMusic at the top, which still needed the old value to stop the right
  // player.
  isExternalAudio = true;
  ThemeController* state = ThemeController::instance.get();
  // Checked after the wait because the state may have changed meanwhile. Without a template the
  // routine ends here, with the old preview already destroyed and no new one built.
  if (!state || !state->instantiateObj) {
    engine_log::write("ThemeController.instance.instantiateObj is Null.!");
    co_return;
  }
  try {
    // The lambda captures by reference, which holds because build_preview_instance calls it before
    // returning.
    build_preview_instance([&] { audioPath = state->mDownloadMusicPath; });
  } catch (const std::exception& e) {
    report_error("Count : " + std::string(e.what()));
  }
  // Separate from the build above: a failed build is reported and the song is still loaded. The
  // panel is hidden only once the song has loaded.
  try {
    if (!preview_shell::load_music()) throw std::runtime_error("there is no music manager");
    set_shown(ImageSelectLoadingPanal, false);
  } catch (const std::exception& e) {
    report_error("Sound : " + std::string(e.what()));
  }
}

void ThemePrepare::DestroyAllChild(SceneObject& parent) {
  auto children = parent.children();  // destroying changes the list
  for (auto& c : children) scenes::destroy(*c);
}

// Rebuilds in one go, without the waits of the load routines, so the old copy is still in the
// scene while the new one is set up. The nested try blocks let later steps survive earlier
// failures: an animator that fails is only logged and the loop still starts, a loop that fails is
// reported and the song still loads, but a failed template copy skips all three.
void ThemePrepare::replayTheme() {
  if (time::scale() == 0) time::set_scale(1);
  preview_shell::show_replay_panel(false);
  try {
    if (SceneObject* p = DownloadPreview.get()) DestroyAllChild(*p);
    if (SceneObject* d = DefaultPreview.get()) scenes::destroy(*d);
    if (SceneObject* p = DownloadPreview.get()) scenes::destroy(*p);
  } catch (const std::exception& e) {
    print_log("Found an error on replayTheme" + std::string(e.what()));
  }
  try {
    ThemeController& state = theme_state();
    SceneObject& copy = copy_template_under_canvas();
    try {
      try {
        if (VideoImageLoop* loop = VideoImageLoop::instance.get()) {
          // A slideshow restarts the animator on the loop's own object and goes without if there
          // is none. Otherwise the animator is looked for on the first child's first child, one
          // level below where build_preview_instance looks.
          if (loop->object().get_component<Animator>()) play_first_animator(&loop->object());
        } else {
          SceneObject* first = copy.child(0);
          play_first_animator(first ? first->child(0) : nullptr);
        }
      } catch (const std::exception& e) {
        print_log("Found an error on replayTheme() " + std::string(e.what()));
      }
      if (isImageSelect) {
        if (state.isVideoLopp) {
          if (VideoImageLoop* loop = VideoImageLoop::instance.get()) loop->Startvideoloop();
        } else if (CardImageLoop* loop = copy.get_component_in_children<CardImageLoop>()) {
          // Searched in the new copy: the old one stays in the scene until the end of the frame.
          loop->StartCardloop();
        }
      } else if (state.isTextThemeLoop) {
        if (TextThemeLoop* loop = TextThemeLoop::instance.get()) loop->StartTextThemeLoop();
      }
    } catch (const std::exception& e) {
      report_error("Load Music Error : " + std::string(e.what()));
    }
    if (!preview_shell::load_music()) throw std::runtime_error("there is no music manager");
  } catch (const std::exception& e) {
    report_error("exa for music" + std::string(e.what()));
  }
  // Comes after the caught failures as well, so a replay that goes wrong does not leave the
  // loading panel up.
  set_shown(ImageSelectLoadingPanal, false);
}

void ThemePrepare::GoToDownloadTheme() {
  try {
    // ClearImages swallows its own failures, so the pause, the panel and the host call still
    // follow.
    if (ThemeController* state = ThemeController::instance.get()) state->ClearImages();
    pauseAudio();
    set_shown(ReturnToMainScenePanel, true);
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallStaticAndroidMethod(host_calls::kGoToDownloadThemeFromPreview);
  } catch (...) {
    // Leaving goes on whatever fails here: the return panel is up and the host takes the user over.
    log_caught_failure("GoToDownloadTheme");
  }
}

// Changes only the theme state and loads no scene; the argument is ignored.
void ThemePrepare::BackToMainScene(std::string) {
  if (ThemeController* state = ThemeController::instance.get()) {
    state->isNeedToDisableBlankPanel = true;
    state->CurrentPosition = 0;
  }
}

void ThemePrepare::Export() {
  try {
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->template CallStaticAndroidMethod<std::string>(host_calls::kHideBottomPanel);
  } catch (const std::exception& e) {
    report_error("E1 : " + std::string(e.what()));
  }
  // Paused whether or not the host call worked, and before the hand-over, which loads another
  // scene.
  pauseAudio();
  rendering_hand_over();
}

void register_theme_prepare_class() {
  // The strings are the names the members are known by outside C++, so renaming a member must
  // leave its string unchanged.
  define_class<ThemePrepare>("ThemePrepare", [](auto& c) {
    c.field("DefaultPreview", &ThemePrepare::DefaultPreview);
    c.field("DownloadPreview", &ThemePrepare::DownloadPreview);
    c.field("audioPath", &ThemePrepare::audioPath);
    c.field("isExternalAudio", &ThemePrepare::isExternalAudio);
    c.field("isImageSelect", &ThemePrepare::isImageSelect);
    c.field("ImageSelectLoadingPanal", &ThemePrepare::ImageSelectLoadingPanal);
    c.field("WatermarkPanel", &ThemePrepare::WatermarkPanel);
    c.field("WaterMarkName", &ThemePrepare::WaterMarkName);
    c.field("EnterMSG", &ThemePrepare::EnterMSG);
    c.field("isFirstTimeLoad", &ThemePrepare::isFirstTimeLoad);
    c.field("ReturnToMainScenePanel", &ThemePrepare::ReturnToMainScenePanel);
    c.field("removeWatermark", &ThemePrepare::removeWatermark);
    c.field("FullMonth", &ThemePrepare::FullMonth);
    c.operation("LoadDownloadTheme", &ThemePrepare::LoadDownloadTheme);
    c.operation("replayTheme", &ThemePrepare::replayTheme);
    c.operation("pauseAudio", &ThemePrepare::pauseAudio);
    c.operation("stopMusic", &ThemePrepare::stopMusic);
    c.operation("resumeSound", &ThemePrepare::resumeSound);
    c.operation("GoToDownloadTheme", &ThemePrepare::GoToDownloadTheme);
    c.operation("BackToMainScene", &ThemePrepare::BackToMainScene);
    c.operation("Export", &ThemePrepare::Export);
    c.operation("InitilizeMovieData", &ThemePrepare::InitilizeMovieData);
    c.operation("ImageSelection", &ThemePrepare::ImageSelection);
    c.operation("ArrangePhotos", &ThemePrepare::ArrangePhotos);
    c.operation("GetSelectedImgPath", &ThemePrepare::GetSelectedImgPath);
    c.operation("AfterInfoCreatePreview", &ThemePrepare::AfterInfoCreatePreview);
    c.operation("SoundSelection", &ThemePrepare::SoundSelection);
    c.operation("GetSelectedMusicPath", &ThemePrepare::GetSelectedMusicPath);
    c.operation("GetNullSong", &ThemePrepare::GetNullSong);
    c.operation("OpenTextEditor", &ThemePrepare::OpenTextEditor);
    c.operation("EditText", &ThemePrepare::EditText);
    c.operation("DoneWatermark", &ThemePrepare::DoneWatermark);
    c.operation("SkipWatermark", &ThemePrepare::SkipWatermark);
    c.operation("RemoveWatermark", &ThemePrepare::RemoveWatermark);
    c.operation("DoneRemoveWatermark", &ThemePrepare::DoneRemoveWatermark);
    c.instance_reference("instance", &ThemePrepare::instance);
    // Registered as a class value because the record is static and not part of one controller.
    // Writing it goes through TextData::parse, which throws on a wrong shape before the old record
    // is replaced.
    c.class_value(
        "data", [] { return Json::parse(ThemePrepare::data.to_json()); },
        [](const Json& j) { ThemePrepare::data = TextData::parse(j.dump()); });
  });
}

}  // namespace kestrava
