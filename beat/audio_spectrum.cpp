#include "beat/audio_spectrum.h"

#include <algorithm>

#include "beat/level_timing.h"
#include "common/frame_time.h"
#include "host/error_sink.h"
#include "platform/audio.h"
#include "platform/component_registry.h"

namespace kestrava {

float AudioSpectrum::spectrumValue = 0;

namespace {
// Every started sampler, in the order they started; `frame_level` asks the live ones.
// Never destroyed: samplers held by the scene at exit are destroyed after function statics. Only the
// main thread touches it.
std::vector<AudioSpectrum*>& samplers() {
  static auto* all = new std::vector<AudioSpectrum*>;
  return *all;
}

// The scene indices of the scene list that the start log tells apart.
constexpr int kPreviewSceneIndex = 1;
constexpr int kRenderingSceneIndex = 2;
}  // namespace

AudioSpectrum::AudioSpectrum() = default;

// Templates are decoded on the loader's thread, which makes and drops samplers of their own: only
// started ones, made and dropped on the main thread, are listed.
AudioSpectrum::~AudioSpectrum() {
  if (listed_) std::erase(samplers(), this);
}

float AudioSpectrum::frame_level() {
  bool sampled = false;
  float level = 0;
  // Copied: nothing here should add or remove a sampler, but the list must not move under the loop.
  const std::vector<AudioSpectrum*> now = samplers();
  for (AudioSpectrum* s : now) {
    if (!s->is_active_and_enabled() || s->m_AudioSpectrum.size() < audio::kSpectrumBands) continue;
    level = s->sample();
    sampled = true;
  }
  if (!sampled) return spectrumValue;
  spectrumValue = level;
  return level;
}

void AudioSpectrum::on_start() {
  if (std::find(samplers().begin(), samplers().end(), this) == samplers().end()) samplers().push_back(this);
  listed_ = true;
  m_AudioSpectrum.assign(audio::kSpectrumBands, 0.0f);
  const int index = scenes::active_index();
  if (index == kPreviewSceneIndex) return;
  if (index == kRenderingSceneIndex && !shouldPlayAudio)
    print_log(std::string("audio set to ") + (shouldPlayAudio ? "True" : "False"));
}

// Without a synchronizer reading the level, the frame still needs its sample for hosts and tools.
void AudioSpectrum::on_update() { frame_level(); }

float AudioSpectrum::sample() {
  // The adaptive level keeps state from frame to frame: it must see each frame once.
  if (sampled_frame_ == time::frame_count()) return level_;
  sampled_frame_ = time::frame_count();
  const float step = time::unscaled_delta();
  const double lead = beat::level_window_lead(step);
  if (!adaptiveLevel) {
    audio::output_spectrum_ahead(m_AudioSpectrum, lead);
    level_ = m_AudioSpectrum[0] * specturmMultipler;
    return level_;
  }
  // The adaptive level reports on this frame's window from the one kLookaheadFrames later; its
  // first frame also reads the windows in between.
  float level = 0;
  for (int k = adaptive_.readings == 0 ? 0 : beat::kLookaheadFrames; k <= beat::kLookaheadFrames; ++k) {
    audio::output_spectrum_ahead(m_AudioSpectrum, lead + k * static_cast<double>(step));
    level = beat::adaptive_level(adaptive_, beat::read_level(upper_flux_, m_AudioSpectrum), step);
  }
  level_ = level * specturmMultipler;
  return level_;
}

void AudioSpectrum::SetSound(float soundLevel) { (void)soundLevel; }

void register_audio_spectrum_class() {
  define_class<AudioSpectrum>("AudioSpectrum", [](auto& c) {
    c.field("specturmMultipler", &AudioSpectrum::specturmMultipler);
    c.field("shouldPlayAudio", &AudioSpectrum::shouldPlayAudio);
    c.field("adaptiveLevel", &AudioSpectrum::adaptiveLevel);
    c.class_value(
        "spectrumValue", [] { return Json(AudioSpectrum::spectrumValue); },
        [](const Json& j) {
          if (!j.is_number()) throw FieldError("expected float, got " + j.dump());
          AudioSpectrum::spectrumValue = j.get<float>();
        });
  });
}

}  // namespace kestrava
