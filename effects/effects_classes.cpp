#include "effects/effects_classes.h"

#include "effects/video_bloom.h"

namespace kestrava {

void register_effects_classes() { register_video_bloom_class(); }

}  // namespace kestrava
