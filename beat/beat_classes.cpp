/*
 * Gathers the registration of the beat components in one explicit list, run as a single call. It
 * goes from the sampler to the synchronizer base, then the synchronizers, then the configurators
 * that create them. Nothing here registers itself, so a new component needs both its include and
 * its call in this list.
 */
#include "beat/beat_classes.h"

#include "beat/add_in_synchronize_color.h"
#include "beat/add_in_synchronize_flare.h"
#include "beat/add_in_synchronize_given_grayscale.h"
#include "beat/add_in_synchronize_image_fill.h"
#include "beat/add_in_synchronize_light.h"
#include "beat/add_in_synchronize_particle.h"
#include "beat/add_in_synchronize_particle_noice.h"
#include "beat/add_in_synchronize_particle_size.h"
#include "beat/add_in_synchronize_position.h"
#include "beat/add_in_synchronize_rotation.h"
#include "beat/add_in_synchronize_scale.h"
#include "beat/add_in_synchronize_ui_effect_tone_mode.h"
#include "beat/add_in_synchronize_ui_gradient.h"
#include "beat/add_in_synchronize_vibration.h"
#include "beat/audio_spectrum.h"
#include "beat/sound_syncer.h"
#include "beat/synchronize_color.h"
#include "beat/synchronize_flare.h"
#include "beat/synchronize_grayscale_tone_mode.h"
#include "beat/synchronize_image_fill.h"
#include "beat/synchronize_light.h"
#include "beat/synchronize_particle.h"
#include "beat/synchronize_particle_noice.h"
#include "beat/synchronize_particle_size.h"
#include "beat/synchronize_particle_spwamed_size.h"
#include "beat/synchronize_position.h"
#include "beat/synchronize_rotation.h"
#include "beat/synchronize_scale.h"
#include "beat/synchronize_ui_effect_tone_mode.h"
#include "beat/synchronize_ui_gradient.h"
#include "beat/synchronize_vibration.h"

namespace kestrava {

void register_beat_classes() {
  register_audio_spectrum_class();
  // Stays ahead of the synchronizers because synchronizer_fields names SoundSyncer as their base
  // by string, and that name should already be defined when they refer to it.
  register_sound_syncer_class();
  register_synchronize_position_class();
  register_synchronize_rotation_class();
  register_synchronize_scale_class();
  register_synchronize_vibration_class();
  register_synchronize_color_class();
  register_synchronize_ui_gradient_class();
  register_synchronize_ui_effect_tone_mode_class();
  // Its configurator is listed below under another name, given_grayscale, so searching for
  // matching names does not find the pair.
  register_synchronize_grayscale_tone_mode_class();
  register_synchronize_image_fill_class();
  register_synchronize_particle_class();
  register_synchronize_particle_noice_class();
  // This synchronizer has no configurator of the same name in the list below, unlike its particle,
  // noice and size neighbours.
  register_synchronize_particle_spwamed_size_class();
  register_synchronize_particle_size_class();
  register_synchronize_light_class();
  register_synchronize_flare_class();
  // From here on come the configurators. Each of those shown is a template instance over its
  // synchronizer type and has its own class name and fields, so registering the synchronizer alone
  // does not make its configurator available to data.
  register_add_in_synchronize_position_class();
  register_add_in_synchronize_rotation_class();
  register_add_in_synchronize_scale_class();
  register_add_in_synchronize_vibration_class();
  register_add_in_synchronize_color_class();
  register_add_in_synchronize_ui_gradient_class();
  register_add_in_synchronize_ui_effect_tone_mode_class();
  register_add_in_synchronize_given_grayscale_class();
  register_add_in_synchronize_image_fill_class();
  register_add_in_synchronize_particle_class();
  register_add_in_synchronize_particle_noice_class();
  register_add_in_synchronize_particle_size_class();
  register_add_in_synchronize_light_class();
  register_add_in_synchronize_flare_class();
}

}  // namespace kestrava
