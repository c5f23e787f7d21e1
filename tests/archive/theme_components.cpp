#include "tests/archive/theme_components.h"

namespace kestrava::archive::testing {
namespace {

const bool registered_loop = define_class<HeartsLoop>("HeartsLoop", [](auto& c) {
  c.field("speed", &HeartsLoop::speed);
  c.field("background", &HeartsLoop::background);
  c.field("glow", &HeartsLoop::glow);
  c.field("song", &HeartsLoop::song);
  c.field("heart", &HeartsLoop::heart);
});

const bool registered_mark = define_class<HeartMark>("HeartMark", [](auto& c) { c.field("label", &HeartMark::label); });

}  // namespace
}  // namespace kestrava::archive::testing
