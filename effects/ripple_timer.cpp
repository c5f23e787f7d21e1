#include "effects/ripple_timer.h"

#include "common/frame_time.h"
#include "platform/component_registry.h"
#include "platform/ui.h"

namespace kestrava {

void RippleTimer::on_update() {
  const auto now = static_cast<float>(time::now());
  if (now - T < Rate) return;
  UIRippleEmitter* emitter = get_component<UIRippleEmitter>();
  // Without an emitter there is nothing to send; the timer waits for one.
  if (!emitter) return;
  emitter->CreateRipple(Offset);
  T = now;
  if (Colors.empty()) return;
  const auto n = static_cast<std::int32_t>(Colors.size());
  // Kept inside the list even when the list changed size since the last ripple.
  const std::int32_t i = ((ColorIndex % n) + n) % n;
  emitter->startColor = Colors[static_cast<std::size_t>(i)];
  emitter->endColor = Colors[static_cast<std::size_t>(i)];
  ColorIndex = (i + 1) % n;
}

void register_ripple_timer_class() {
  define_class<RippleTimer>("RippleTimer", [](auto& c) {
    c.field("Offset", &RippleTimer::Offset);
    c.field("Rate", &RippleTimer::Rate);
    c.field("Colors", &RippleTimer::Colors);
  });
}

}  // namespace kestrava
