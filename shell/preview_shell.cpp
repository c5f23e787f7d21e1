/*
 * Forwards the preview_shell functions to the current MainMenu and MusicManager, looked up anew on
 * each call. While the object needed is absent, commands do nothing, load_music returns false and
 * music_player returns null.
 */
#include "theme/preview_shell.h"

#include "shell/main_menu.h"
#include "shell/music_manager.h"

namespace kestrava::preview_shell {

bool loaded() { return MainMenu::instance.get() != nullptr; }
void show_replay_panel(bool shown) { MainMenu::show_replay_panel(shown); }
void show_first_time_loading(bool shown) { MainMenu::show_first_time_loading(shown); }

bool load_music() {
  MusicManager* music = MusicManager::instance.get();
  if (!music) return false;
  music->LoadMusic();
  // True means a manager took the request, not that the song is already loaded or playing.
  return true;
}

void play_music() {
  if (MusicManager* music = MusicManager::instance.get()) music->PlaySdCardMusic();
}
void pause_music() {
  if (MusicManager* music = MusicManager::instance.get()) music->PauseSdcardMusic();
}
void stop_music() {
  if (MusicManager* music = MusicManager::instance.get()) music->StopSdcardMusic();
}

AudioSource* music_player() {
  MusicManager* music = MusicManager::instance.get();
  return music ? music->audioSourceMp3.get() : nullptr;
}

}  // namespace kestrava::preview_shell
