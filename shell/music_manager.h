#pragma once
// Plays the song the user picked on the device: loads it through a "file://" location, decodes it
// and plays it on its own audio source.
#include <string>

#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class MusicManager : public Component {
 public:
  static Ref<MusicManager> instance;

  Ref<AudioSource> audioSourceMp3;
  AssetRef<AudioClip> audioClips;
  std::string musicDir;
  std::string musicPath;  // the song used off Android

  void on_create() override;

  void LoadMusic();
  void PlaySdCardMusic();
  void PauseSdcardMusic();
  void StopSdcardMusic();

  Routine DownloadPlaylist();
};

// Registers the component class of this file; host/host_classes.cpp runs it.
void register_music_manager_class();

}  // namespace kestrava
