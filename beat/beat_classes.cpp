#include "beat/beat_classes.h"

#include "beat/add_in_synchronize_position.h"
#include "beat/add_in_synchronize_rotation.h"
#include "beat/add_in_synchronize_scale.h"
#include "beat/add_in_synchronize_vibration.h"
#include "beat/audio_spectrum.h"
#include "beat/sound_syncer.h"
#include "beat/synchronize_position.h"
#include "beat/synchronize_rotation.h"
#include "beat/synchronize_scale.h"
#include "beat/synchronize_vibration.h"

namespace kestrava {

void register_beat_classes() {
  register_audio_spectrum_class();
  register_sound_syncer_class();
  register_synchronize_position_class();
  register_synchronize_rotation_class();
  register_synchronize_scale_class();
  register_synchronize_vibration_class();
  register_add_in_synchronize_position_class();
  register_add_in_synchronize_rotation_class();
  register_add_in_synchronize_scale_class();
  register_add_in_synchronize_vibration_class();
}

}  // namespace kestrava
