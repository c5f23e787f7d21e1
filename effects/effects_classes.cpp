/*
 * Runs the registrations of the effect components one after another in a fixed order; a new effect
 * needs its header and its call added here to be registered along with the others.
 */
#include "effects/effects_classes.h"

#include "effects/distortion_fx.h"
#include "effects/fps_counter.h"
#include "effects/grayscale_effect_applier.h"
#include "effects/projector.h"
#include "effects/ripple.h"
#include "effects/ripple_timer.h"
#include "effects/rotate.h"
#include "effects/stop_rotation.h"
#include "effects/video_bloom.h"

namespace kestrava {

void register_effects_classes() {
  register_video_bloom_class();
  register_distortion_fx_class();
  register_grayscale_effect_applier_class();
  register_projector_class();
  register_rotate_class();
  register_stop_rotation_class();
  register_ripple_class();
  register_ripple_timer_class();
  register_fps_counter_class();
}

}  // namespace kestrava
