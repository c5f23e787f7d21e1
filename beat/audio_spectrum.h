#pragma once
// AudioSpectrum: the audio level sampler. Once a frame it reads band 0 of the output spectrum (the
// mixer's 128 bands of channel 0, docs/audio-level.md) and multiplies it by `specturmMultipler`.
// Synchronizers take that level from `frame_level()`, which samples first, so every one of them
// sees this frame's level wherever it sits in the scene (docs/frame-order.md). `spectrumValue`
// keeps the last level for hosts and for frames without a sampler.
#include <cstdint>
#include <vector>

#include "beat/adaptive_level.h"
#include "platform/scene.h"

namespace kestrava {

class AudioSpectrum : public Component {
 public:
  // The audio level: one value for the whole process, kept across scene loads.
  static float spectrumValue;

  // The level of this frame: every active, started sampler samples (once a frame each) and the
  // last one decides; without one, `spectrumValue` as it was left.
  static float frame_level();

  AudioSpectrum();
  ~AudioSpectrum() override;

  float specturmMultipler = 0;  // the scene sets it against the spectrum's scale
  bool shouldPlayAudio = false;  // read once at start, for one log line only
  // Off: the level is band 0 x multiplier. On: band 0's rise over its recent minimum, in units of
  // its recent peak, counted as far as it has an attack and dies away, x multiplier
  // (beat/adaptive_level.h), so quiet songs pulse and held or swelling bass does not; biases set
  // for the plain level do not fit it (docs/audio-level.md).
  bool adaptiveLevel = false;

  void on_start() override;
  void on_update() override;

  // Bound to controls such as a slider; has no effect.
  void SetSound(float soundLevel);

 private:
  // Samples on the first call of a frame and gives that frame's level on later ones.
  float sample();

  std::vector<float> m_AudioSpectrum;
  std::int64_t sampled_frame_ = -1;
  bool listed_ = false;  // in the list frame_level asks: started in a scene, on the main thread
  float level_ = 0;
  beat::AdaptiveLevelState adaptive_;
  beat::UpperFluxState upper_flux_;
};

void register_audio_spectrum_class();

}  // namespace kestrava
