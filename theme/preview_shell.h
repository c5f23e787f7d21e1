#pragma once
// The preview scene shell (MainMenu, MusicManager) as the theme and its loops reach it. The shell
// sits above them and implements these, so calls down the layers stay typed without a cycle.
// Each does nothing (or answers false or none) while the shell's part is not loaded.
#include "platform/audio.h"

namespace kestrava::preview_shell {

// Whether a preview shell's MainMenu is loaded.
bool loaded();
void show_replay_panel(bool shown);
void show_first_time_loading(bool shown);

// The music manager's song; false when there is no music manager.
bool load_music();
void play_music();
void pause_music();
void stop_music();
// The music manager's song player, or none.
AudioSource* music_player();

}  // namespace kestrava::preview_shell
