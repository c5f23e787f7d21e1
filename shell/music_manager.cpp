/*
 * Loads the picked song and plays it on the manager's own audio source. LoadMusic takes the path
 * from the preview controller and starts DownloadPlaylist, which waits for the clip, hands it to
 * the audio source and the theme controller, and starts it. If that fails, the card theme's own
 * song plays instead. The isExternalAudio flag of the preview controller records which of the two
 * outcomes applied.
 */
#include "shell/music_manager.h"

#include "host/error_sink.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "playback/card_image_loop.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {

Ref<MusicManager> MusicManager::instance;

void MusicManager::on_create() {
  if (!instance) instance = Ref<MusicManager>(this);
}

void MusicManager::LoadMusic() {
  try {
    ThemePrepare* prepare = ThemePrepare::instance.get();
    if (!prepare) throw std::runtime_error("there is no preview controller");
    musicDir = prepare->audioPath;
  } catch (const std::exception& e) {
    report_error("loadmu EX: " + std::string(e.what()));
  }
  // Runs even when the controller was missing; musicDir then still holds its previous value.
  start_routine("DownloadPlaylist", DownloadPlaylist());
}

Routine MusicManager::DownloadPlaylist() {
  // Off Android an empty `musicPath` plays the song Android would, so desktop previews have their song.
  const bool device_song = application::is_android() || musicPath.empty();
  std::string location = device_song ? "file://" + musicDir : musicPath;
  audio::ClipLoad load = audio::load_clip_from_location(location);
  co_await load;
  // Looked up after the wait, not held across it, because the scene can change while the song
  // loads. The flag is set ahead of the attempt, and the handler below takes it back.
  if (ThemePrepare* prepare = ThemePrepare::instance.get()) prepare->isExternalAudio = true;
  try {
    AssetRef<AudioClip> clip = audio::take_clip(load);
    audioClips = clip;
    AudioSource* source = audioSourceMp3.get();
    // The check comes after audioClips is set, so without a source that field holds the new clip
    // but the theme controller keeps its old one.
    if (!source) throw std::runtime_error("the music manager has no audio source");
    source->clip = clip;
    if (ThemeController* state = ThemeController::instance.get()) state->audioClip = clip;
    source->play();
  } catch (const std::exception& e) {
    report_failure(failure_report::Kind::song_not_loaded, "LoadMusic EX", e.what());
    if (ThemePrepare* prepare = ThemePrepare::instance.get()) prepare->isExternalAudio = false;
    // The fallback needs both a card loop and its song; without either, the failure is reported
    // and no song is started here.
    CardImageLoop* loop = CardImageLoop::instance.get();
    if (loop && loop->ThemeAudioGeneral) loop->ThemeAudioGeneral->play();
  }
}

void MusicManager::PlaySdCardMusic() {
  if (AudioSource* s = audioSourceMp3.get()) s->play();
}
void MusicManager::PauseSdcardMusic() {
  if (AudioSource* s = audioSourceMp3.get()) s->pause();
}
void MusicManager::StopSdcardMusic() {
  if (AudioSource* s = audioSourceMp3.get()) s->stop();
}

void register_music_manager_class() {
  define_class<MusicManager>("MusicManager", [](auto& c) {
    c.field("audioSourceMp3", &MusicManager::audioSourceMp3);
    c.field("audioClips", &MusicManager::audioClips);
    c.field("musicDir", &MusicManager::musicDir);
    c.field("musicPath", &MusicManager::musicPath);
    c.operation("LoadMusic", &MusicManager::LoadMusic);
    c.operation("PlaySdCardMusic", &MusicManager::PlaySdCardMusic);
    c.operation("PauseSdcardMusic", &MusicManager::PauseSdcardMusic);
    c.operation("StopSdcardMusic", &MusicManager::StopSdcardMusic);
    c.instance_reference("instance", &MusicManager::instance);
  });
}

}  // namespace kestrava
