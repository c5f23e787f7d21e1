#include "playback/video_image_flip.h"

#include "platform/component_registry.h"

namespace kestrava {

void VideoImageFlip::on_late_update() {
  // Without either image there is nothing to mirror; this runs every frame, so it stays quiet.
  Image* own = get_component<Image>();
  Image* source = imgDuplicate.get();
  if (own && source) own->sprite = source->sprite;
}

void register_video_image_flip_class() {
  define_class<VideoImageFlip>("VideoImageFlip", [](auto& c) { c.field("imgDuplicate", &VideoImageFlip::imgDuplicate); });
}

}  // namespace kestrava
