/*
 * Eases scale and colour towards their targets by a fraction of the remaining gap each update, so
 * growth is fast at first and then slows.
 */
#include "effects/ripple.h"

#include "common/frame_time.h"
#include "platform/component_registry.h"
#include "platform/ui.h"

namespace kestrava {

void Ripple::on_start() {
  transform().set_local_scale({0, 0, 0});
  if (Image* img = get_component<Image>()) img->color = {StartColor.r, StartColor.g, StartColor.b, 1};
}

void Ripple::on_update() {
  // Speed 5 with a 0.02 s frame gives 0.1; the clamp keeps a long frame from overshooting MaxSize.
  const float f = clamp01(time::delta() * Speed);
  const Vec3 s = transform().local_scale();
  const Vec3 grown{s.x + (MaxSize - s.x) * f, s.y + (MaxSize - s.y) * f, s.z + (MaxSize - s.z) * f};
  transform().set_local_scale(grown);
  if (Image* img = get_component<Image>()) {
    const Color c = img->color;
    img->color = {lerp(c.r, EndColor.r, f), lerp(c.g, EndColor.g, f), lerp(c.b, EndColor.b, f), lerp(c.a, 0, f)};
  }
  // The easing only approaches MaxSize, so 99.5% counts as done: a MaxSize of 2 ends at 1.99.
  if (grown.x >= 0.995f * MaxSize) scenes::destroy(object());
}

void register_ripple_class() {
  define_class<Ripple>("Ripple", [](auto& c) {
    c.field("Speed", &Ripple::Speed);
    c.field("MaxSize", &Ripple::MaxSize);
    c.field("StartColor", &Ripple::StartColor);
    c.field("EndColor", &Ripple::EndColor);
  });
}

}  // namespace kestrava
