#pragma once
// The bridge between the platform's AudioClip asset and the mixer's clip data.
#include <string>

#include "engine/audio/clip_data.h"
#include "platform/audio.h"

namespace kestrava::audio {

// An AudioClip asset for `data`, named `name` with package path (or file path) `path`.
AssetRef<AudioClip> make_audio_clip(ClipDataRef data, std::string name, std::string path);
// The mixer's data of a clip (null for a clip the engine did not make).
ClipDataRef clip_data_of(const AudioClip* clip);
// The file name without folder and extension: "/sdcard/My Song.mp3" -> "My Song".
std::string clip_name_from_path(const std::string& path);

}  // namespace kestrava::audio
