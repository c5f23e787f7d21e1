// The platform's audio functions: the output as mixed for the listener, and clip loading.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/audio/audio_clip_asset.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/clip_loader.h"
#include "engine/audio/file_location.h"
#include "platform/audio.h"

namespace kestrava::audio {

// Fills every element of the span: the mixer gets a bare pointer without a length, so the size is
// checked first, and whatever lies past kSpectrumBands is set to zero. A span that is too small
// throws before anything is written.
void output_spectrum(std::span<float> bands) {
  if (bands.size() < kSpectrumBands)
    throw std::invalid_argument("the output spectrum needs room for " + std::to_string(kSpectrumBands) +
                                " bands, got " + std::to_string(bands.size()));
  audio_system().mixer().output_spectrum(bands.data());
  std::fill(bands.begin() + kSpectrumBands, bands.end(), 0.0f);
}

void output_spectrum_ahead(std::span<float> bands, double lead_seconds) {
  if (bands.size() < kSpectrumBands)
    throw std::invalid_argument("the output spectrum needs room for " + std::to_string(kSpectrumBands) +
                                " bands, got " + std::to_string(bands.size()));
  AudioSystem& sys = audio_system();
  // A NaN or infinite lead counts as 0 and the rest is held to one second either way, so the
  // rounding below always gets a finite, modest number. At 48000 Hz a lead of 0.5 becomes 24000
  // frames; with an output latency of 2000 frames the mixer is asked for offset 22000.
  const double lead = std::isfinite(lead_seconds) ? std::clamp(lead_seconds, -1.0, 1.0) : 0.0;
  const auto ahead = static_cast<std::int64_t>(std::llround(lead * sys.format().rate));
  sys.mixer().output_spectrum_at(bands.data(), ahead - sys.output_latency_frames(), sys.fixed_step());
  std::fill(bands.begin() + kSpectrumBands, bands.end(), 0.0f);
}

int output_sample_rate() { return audio_system().format().rate; }

SpeakerMode output_speaker_mode() {
  switch (audio_system().format().channels) {
    case 1: return SpeakerMode::Mono;
    case 4: return SpeakerMode::Quad;
    case 5: return SpeakerMode::Surround;
    case 6: return SpeakerMode::FivePointOne;
    case 8: return SpeakerMode::SevenPointOne;
    // Two channels land here, and so do counts with no mode of their own, such as 3 or 7.
    default: return SpeakerMode::Stereo;
  }
}

ClipLoad load_clip_from_location(std::string location) {
  auto job = make_job<AssetRef<AudioClip>>();
  // Read on the calling thread, before the job starts, so the loader works with its own copy of
  // the format and never asks the audio system for it.
  const OutputFormat format = current_output_format();
  run_on_loader_thread([job, location = std::move(location), format] {
    try {
      const std::string path = local_path_from_location(location);
      auto data = load_clip(AudioOrigin::file(path), format);
      job->complete(make_audio_clip(std::move(data), clip_name_from_path(path), path));
    } catch (const std::exception& e) {
      // Any standard exception ends up as the job's error text, which take_clip() later throws on
      // the caller's thread.
      job->fail("cannot load '" + location + "': " + e.what());
    }
  });
  return job;
}

AssetRef<AudioClip> take_clip(const ClipLoad& load) {
  if (!load) throw AudioClipError("no clip load to take a clip from");
  if (!load->is_done()) throw AudioClipError("the clip load has not finished");
  auto clip = load->result();
  // Both the result and the clip inside it are checked, so a failed load throws the job's own
  // message, or a general one when that is empty.
  if (!clip || !*clip) {
    const std::string error = load->error();
    throw AudioClipError(error.empty() ? "the load gave no clip" : error);
  }
  return *clip;
}

AssetRef<AudioClip> clip_from_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string name) {
  try {
    auto data = load_clip(AudioOrigin::memory(std::move(bytes), name), current_output_format());
    // The name was copied into the origin, not moved, because it is needed again here. Only
    // AudioError is turned into AudioClipError; other exceptions pass through unchanged.
    return make_audio_clip(std::move(data), clip_name_from_path(name), name);
  } catch (const AudioError& e) {
    throw AudioClipError(e.what());
  }
}

}  // namespace kestrava::audio
