/*
 * Wraps mixer clip data in a platform asset and gets it back from the shared pointer stored there.
 */
#include "engine/audio/audio_clip_asset.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace kestrava::audio {

AssetRef<AudioClip> make_audio_clip(ClipDataRef data, std::string name, std::string path) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->path = std::move(path);
  clip->length = static_cast<float>(data->length_seconds());
  clip->channels = data->info.channels;
  clip->frequency = data->info.frequency;
  // The length of a streamed clip is its header's word: the count saturates instead of overflowing.
  const double samples = data->length_seconds() * data->info.frequency;
  // 2.5 s at 44,100 Hz gives 110,250, not multiplied by channels. NaN fails the > 0 test and gives
  // 0.
  clip->samples = !(samples > 0) ? 0 : samples >= 9.0e18 ? INT64_MAX : std::llround(samples);
  // Moved last: the lines above read through data, which must not be null.
  clip->engine_data = std::move(data);
  return clip;
}

ClipDataRef clip_data_of(const AudioClip* clip) {
  if (!clip) return nullptr;
  // The cast is unchecked: engine_data must hold ClipData or be empty, which gives null.
  return std::static_pointer_cast<const ClipData>(clip->engine_data);
}

std::string clip_name_from_path(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace kestrava::audio
