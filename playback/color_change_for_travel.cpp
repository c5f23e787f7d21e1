#include "playback/color_change_for_travel.h"

#include "platform/component_registry.h"

namespace kestrava {

void ColorChangeForTravel::ColorChange() {
  if (isFirstLoop) {
    isFirstLoop = false;
    return;
  }
  const auto n = static_cast<std::int32_t>(imgColor.size());
  if (n == 0) return;  // no palette: nothing to apply
  // The counter starts at 1, past the end of a one-colour palette.
  if (colorCounter >= n || colorCounter < 0) colorCounter = 0;
  for (auto& image : img)
    if (Image* i = image.get()) i->color = imgColor[static_cast<std::size_t>(colorCounter)];
  colorCounter += 1;
  if (colorCounter == n) colorCounter = 0;
}

void register_color_change_for_travel_class() {
  define_class<ColorChangeForTravel>("ColorChangeForTravel", [](auto& c) {
    c.field("img", &ColorChangeForTravel::img);
    c.field("imgColor", &ColorChangeForTravel::imgColor);
    c.operation("ColorChange", &ColorChangeForTravel::ColorChange);
  });
}

}  // namespace kestrava
