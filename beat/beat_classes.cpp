#include "beat/beat_classes.h"

#include "beat/audio_spectrum.h"
#include "beat/sound_syncer.h"

namespace kestrava {

void register_beat_classes() {
  register_audio_spectrum_class();
  register_sound_syncer_class();
}

}  // namespace kestrava
