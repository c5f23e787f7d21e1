/*
 * Calls the registration function of eleven playback components, one after another, so that a
 * single call defines them for the engine. The list is kept by hand: a new component needs its
 * include and its call here, or this pass will not define it.
 */
#include "playback/playback_classes.h"

#include "playback/anim_event.h"
#include "playback/animation_enabled.h"
#include "playback/card_image_loop.h"
#include "playback/color_change_for_travel.h"
#include "playback/copy_text.h"
#include "playback/play_type_writer.h"
#include "playback/stop_capturing.h"
#include "playback/text_player.h"
#include "playback/text_theme_loop.h"
#include "playback/video_image_flip.h"
#include "playback/video_image_loop.h"

namespace kestrava {

void register_playback_classes() {
  register_card_image_loop_class();
  register_text_theme_loop_class();
  register_video_image_loop_class();
  register_anim_event_class();
  register_animation_enabled_class();
  register_stop_capturing_class();
  register_video_image_flip_class();
  register_text_player_class();
  register_play_type_writer_class();
  register_copy_text_class();
  register_color_change_for_travel_class();
}

}  // namespace kestrava
