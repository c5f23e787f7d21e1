/*
 * Binds the template's field names to members of the two component classes; HeartsLoop::created is
 * left out because on_create() sets it, not template data.
 */
#include "tests/archive/theme_components.h"

namespace kestrava::archive::testing {

void register_theme_components() {
  define_class<HeartsLoop>("HeartsLoop", [](auto& c) {
    c.field("speed", &HeartsLoop::speed);
    c.field("background", &HeartsLoop::background);
    c.field("glow", &HeartsLoop::glow);
    c.field("song", &HeartsLoop::song);
    c.field("heart", &HeartsLoop::heart);
  });
  define_class<HeartMark>("HeartMark", [](auto& c) { c.field("label", &HeartMark::label); });
}

}  // namespace kestrava::archive::testing
