#include "engine/audio/audio_clip_asset.h"

#include <cmath>
#include <filesystem>

namespace kestrava::audio {

AssetRef<AudioClip> make_audio_clip(ClipDataRef data, std::string name, std::string path) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->path = std::move(path);
  clip->length = static_cast<float>(data->length_seconds());
  clip->channels = data->info.channels;
  clip->frequency = data->info.frequency;
  clip->samples = static_cast<std::int64_t>(std::llround(data->length_seconds() * data->info.frequency));
  clip->engine_data = std::move(data);
  return clip;
}

ClipDataRef clip_data_of(const AudioClip* clip) {
  if (!clip) return nullptr;
  return std::static_pointer_cast<const ClipData>(clip->engine_data);
}

std::string clip_name_from_path(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace kestrava::audio
