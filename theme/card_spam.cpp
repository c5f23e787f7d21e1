/*
 * Sets the rendering scene up in one pass from on_start: the watermark mark, the song, the
 * template copy with its animation, at most one theme loop, then the recording. What to play and
 * show comes from the shared theme state, which must already hold the template; the scene's own
 * fields name the song player, the animated holder and the watermark object.
 */
#include "theme/card_spam.h"

#include <algorithm>
#include <cmath>

#include "capture/capture_control.h"
#include "platform/animation.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/stored_settings.h"
#include "playback/card_image_loop.h"
#include "playback/loop_theme_state.h"
#include "playback/text_theme_loop.h"
#include "playback/video_image_loop.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {

Ref<CardSpam> CardSpam::instance;

namespace {
// Short enough to keep the beat, long enough that the seam makes no click.
constexpr float kSongLoopCrossfadeSeconds = 0.08f;
}  // namespace

void CardSpam::on_create() {
  // The first component to be created keeps the slot; a later one does not displace it.
  if (!instance) instance = Ref<CardSpam>(this);
}

// Nothing here catches: a failing step ends the set-up with its error in the engine log, and the
// recording, the last step, does not start.
void CardSpam::on_start() {
  screen::set_sleep_timeout(screen::kNeverSleep);
  if (settings::get_int("IsRemoveWatermark") == 1) {
    // Cleared as it is used, so the mark counts for one start of the scene and must be set again
    // for the next.
    settings::set_int("IsRemoveWatermark", 0);
    set_shown(shouldRemoveWatermark, false);
  }
  ManageMusic();
  LoadTheme();
}

void CardSpam::ManageMusic() {
  AudioSource* source = defalutaudio.get();
  if (!source) throw std::runtime_error("the rendering scene has no song player (defalutaudio)");
  ThemeController& state = theme_state();
  source->clip = state.audioClip;
  // The fields may come from a host: anything but a time into the song is its start.
  const float start = std::isfinite(state.songStartSeconds) ? std::max(state.songStartSeconds, 0.0f) : 0.0f;
  source->loop = state.isSongLoop;
  source->loopStart = start;
  // A song that plays once has no seam to blend.
  source->loopCrossfade = state.isSongLoop ? kSongLoopCrossfadeSeconds : 0.0f;
  // Set before play() so the song is heard from its start time: 12.5 begins there, while -2 or NaN
  // became 0 above and needs no seek.
  if (start > 0) source->set_time(start);
  source->play();
}

void CardSpam::LoadTheme() {
  ThemeController& state = theme_state();
  if (!state.instantiateObj || !state.instantiateObj->root) throw std::runtime_error("the theme state holds no template");
  SceneObject* canvas = scenes::find_with_tag("Canvas");
  if (!canvas) throw std::runtime_error("no scene object is tagged \"Canvas\"");
  // The state keeps the template itself and the scene gets a copy, whose position and rotation are
  // then reset so that values stored in the template's root do not shift it.
  SceneObject& copy = scenes::copy_object(*state.instantiateObj->root, canvas);
  if (RectTransform* r = copy.rect_transform()) r->rect_position = {0, 0};
  copy.transform().set_local_position({0, 0, 0});
  copy.transform().set_local_rotation(Quat{});
  state.showPreview = Ref<SceneObject>(&copy);

  SceneObject* holder = InstanceObj.get();
  SceneObject* first = holder ? holder->child(0) : nullptr;
  play_first_animator(first ? first->child(0) : nullptr);

  const bool photos = image_select();
  // Photos decide first: with them the slideshow or card loop runs, and a text theme's loop starts
  // only without them. A theme with neither photos nor the text flag starts no loop.
  if (photos) {
    if (state.isVideoLopp) {
      VideoImageLoop* loop = VideoImageLoop::instance.get();
      if (!loop) throw std::runtime_error("the slideshow theme has no VideoImageLoop");
      loop->Startvideoloop();
    } else {
      CardImageLoop* loop = CardImageLoop::instance.get();
      if (!loop) throw std::runtime_error("the theme has no CardImageLoop");
      loop->StartCardloop();
    }
  }
  if (state.isTextThemeLoop && !photos) {
    TextThemeLoop* loop = TextThemeLoop::instance.get();
    if (!loop) throw std::runtime_error("the text theme has no TextThemeLoop");
    loop->StartTextThemeLoop();
  }
  // A scene without a capture control plays the theme unrecorded.
  if (CaptureControl* capture = find_capture_control()) capture->StartCapturing();
}

void CardSpam::Back() {}

void register_card_spam_class() {
  define_class<CardSpam>("CardSpam", [](auto& c) {
    c.field("defalutaudio", &CardSpam::defalutaudio);
    c.field("InstanceObj", &CardSpam::InstanceObj);
    c.field("shouldRemoveWatermark", &CardSpam::shouldRemoveWatermark);
    c.operation("ManageMusic", &CardSpam::ManageMusic);
    c.operation("LoadTheme", &CardSpam::LoadTheme);
    c.operation("Back", &CardSpam::Back);
    c.instance_reference("instance", &CardSpam::instance);
  });
}

}  // namespace kestrava
