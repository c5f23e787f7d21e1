#include "playback/playback_classes.h"

#include "playback/card_image_loop.h"
#include "playback/text_theme_loop.h"
#include "playback/video_image_loop.h"

namespace kestrava {

void register_playback_classes() {
  register_card_image_loop_class();
  register_text_theme_loop_class();
  register_video_image_loop_class();
}

}  // namespace kestrava
