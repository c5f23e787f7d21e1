#pragma once
// Recolours a group of images to the next colour of a palette at each animation event.
#include <cstdint>
#include <vector>

#include "common/vector_math.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace kestrava {

class ColorChangeForTravel : public Component {
 public:
  std::vector<Ref<Image>> img;
  std::vector<Color> imgColor;  // the palette

  void ColorChange();

  std::int32_t color_counter() const { return colorCounter; }

 private:
  bool isFirstLoop = true;
  std::int32_t colorCounter = 1;
};

// Registers the component class of this file; playback/playback_classes.cpp runs it.
void register_color_change_for_travel_class();

}  // namespace kestrava
