#pragma once
// AudioSpectrum: the audio level sampler. Every frame it reads band 0 of the output spectrum (the
// mixer's 128 bands of channel 0, docs/audio-level.md), multiplies it by `specturmMultipler` and
// publishes the result as the one process-wide audio level that every synchronizer polls.
#include <vector>

#include "beat/adaptive_level.h"
#include "platform/scene.h"

namespace kestrava {

class AudioSpectrum : public Component {
 public:
  // The audio level: one value for the whole process, kept across scene loads.
  static float spectrumValue;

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
  std::vector<float> m_AudioSpectrum;
  beat::AdaptiveLevelState adaptive_;
  beat::UpperFluxState upper_flux_;
};

void register_audio_spectrum_class();

}  // namespace kestrava
