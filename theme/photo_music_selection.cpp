// The preview controller's photo and song operations: asking the host for its pickers and applying
// their answers to the preview.
#include <stdexcept>

#include "common/frame_time.h"
#include "common/log.h"
#include "common/number_text.h"
#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "playback/card_image_loop.h"
#include "playback/video_image_loop.h"
#include "theme/photo_loading.h"
#include "theme/preview_shell.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {
namespace {

// Without a live theme state this answers false, so the photo operations go ahead.
bool text_theme() {
  ThemeController* state = ThemeController::instance.get();
  return state && state->isTextThemeLoop;
}

}  // namespace

void ThemePrepare::ImageSelection() {
  engine_log::write("clicked.!");
  if (text_theme()) return;
  pauseAudio();
  try {
    PackageManager* bridge = PackageManager::instance.get();
    // A live slideshow loop wins over a card loop and is asked without a limit. With neither loop
    // live, the audio has been paused but the host gets no request.
    if (VideoImageLoop::instance.get()) {
      if (bridge) bridge->CallStaticAndroidMethod(host_calls::kChoosePhotos);
    } else if (CardImageLoop* loop = CardImageLoop::instance.get()) {
      // The limit is the length of CardImgs sent as decimal text, so five entries send "5".
      std::string slots = std::to_string(loop->CardImgs.size());
      engine_log::write("Allow images are " + slots);
      if (bridge) bridge->CallStaticAndroidMethodWithDataContext(host_calls::kChoosePhotosWithLimit, slots);
    }
  } catch (const std::exception& e) {
    report_error("Imageselect ex= " + std::string(e.what()));
  }
}

void ThemePrepare::ArrangePhotos() {
  if (text_theme()) return;
  pauseAudio();
  try {
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallStaticAndroidMethod(host_calls::kArrangePhotos);
  } catch (const std::exception& e) {
    report_error("E1 : " + std::string(e.what()));
  }
}

// An empty answer keeps the earlier path list and starts no routine, yet it still marks photos as
// chosen and, after the first load, stops the music.
void ThemePrepare::GetSelectedImgPath(std::string imgPath) {
  if (!imgPath.empty()) theme_state().Card_splitPath = split_photo_paths(imgPath);
  if (isFirstTimeLoad) {
    isFirstTimeLoad = false;
  } else {
    stopMusic();
  }
  isImageSelect = true;
  if (!imgPath.empty()) start_routine("LoadCardsFromSplitsPaths", LoadCardsFromSplitsPaths());
}

// Takes no paths of its own: it rebuilds from the list already held in Card_splitPath, and the
// routine throws if that list is empty.
void ThemePrepare::AfterInfoCreatePreview() {
  if (isFirstTimeLoad) {
    isFirstTimeLoad = false;
  } else {
    stopMusic();
  }
  isImageSelect = true;
  start_routine("LoadCardsFromSplitsPaths", LoadCardsFromSplitsPaths());
}

Routine ThemePrepare::LoadCardsFromSplitsPaths() {
  stopMusic();
  set_shown(ImageSelectLoadingPanal, true);
  co_await wait_seconds(0.01f);

  // Destroyed objects stay in the scene until the end of the frame, so the old copy goes during
  // the waits, before the new one is built.
  destroy_previews();
  ThemeController& state = theme_state();
  // An empty list was never received: a split always gives at least one entry.
  if (state.Card_splitPath.empty()) throw std::runtime_error("no photo path list was received");
  // Decoded side by side; the list ends before the first photo that yields no image, as one by one.
  PhotoSprites photos = load_photo_sprites(state.Card_splitPath);
  // A short list is still used: if the third of five photos yields no image, two sprites are
  // stored, the failure is reported and the preview is built with those two.
  state.Card_GetImages = std::move(photos.sprites);
  if (!photos.error.empty())
    report_failure(failure_report::Kind::photos_cut_short, std::to_string(state.Card_splitPath.size()) + " Error 1 : ",
                 photos.error);
  co_await wait_seconds(0.01f);

  // Not caught: a preview that cannot be built ends the routine with the loading panel shown.
  build_preview_instance();
  // Both callers set isImageSelect first, so this starts the slideshow or card loop and not the
  // text loop.
  apply_loop_start_rule();
  if (!preview_shell::load_music()) throw std::runtime_error("there is no music manager");
  co_await wait_seconds(0.01f);

  set_shown(ImageSelectLoadingPanal, false);
}

void ThemePrepare::SoundSelection() {
  pauseAudio();
  try {
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallStaticAndroidMethod(host_calls::kChooseMusic);
  } catch (const std::exception& e) {
    report_error("E1 : " + std::string(e.what()));
  }
}

void ThemePrepare::GetSelectedMusicPath(std::string musicPath) {
  engine_log::write("Music path : " + musicPath);
  set_shown(ImageSelectLoadingPanal, true);
  start_routine("LoadMusicFromPath", LoadMusicFromPath(std::move(musicPath)));
}

Routine ThemePrepare::LoadMusicFromPath(std::string path) {
  stopMusic();
  preview_shell::show_replay_panel(false);
  destroy_previews();
  // Time may stand at 0, the state GetNullSong answers with a replay; the new copy has to start
  // with time running.
  time::set_scale(1);
  co_await wait_seconds(0.01f);

  audioPath = path;
  // From here on pauseAudio and stopMusic act on the music manager. The stopMusic call above ran
  // under the old flag, so it reached the source that was in use until now.
  isExternalAudio = true;
  try {
    SceneObject& copy = copy_template_under_canvas();
    // A failure to start the animator or loop is reported here and the song is still loaded. A
    // failure to copy the template goes to the outer catch and skips the song.
    try {
      play_first_animator(copy.child(0));
      apply_loop_start_rule();
    } catch (const std::exception& e) {
      report_error("Load Music Error : " + std::string(e.what()));
    }
    if (!preview_shell::load_music()) throw std::runtime_error("there is no music manager");
  } catch (const std::exception& e) {
    report_error("exa for music" + std::string(e.what()));
  }
  co_await wait_seconds(0.01f);

  // Reached after the failures caught above too, so the panel does not stay up as it does when a
  // photo load throws.
  set_shown(ImageSelectLoadingPanal, false);
}

// The argument is ignored. Running time means the preview was only paused, so its sound resumes; a
// scale of 0 calls for a full replay.
void ThemePrepare::GetNullSong(std::string) {
  if (time::scale() != 0) {
    resumeSound();
  } else {
    time::set_scale(1);
    replayTheme();
  }
}

}  // namespace kestrava
