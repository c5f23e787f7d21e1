#pragma once
// Lights and lens flares for 2D themes. UI is not lit, so a light shows as a soft additive glow of its
// colour at the object's position, scaled by its intensity, and a lens flare as an additive flare
// scaled by its brightness. docs/particles.md describes both.
#include "common/vector_math.h"
#include "platform/scene.h"

namespace kestrava {

class Light : public Component {
 public:
  Color color{1, 1, 1, 1};
  float intensity = 1;  // multiplies the glow's colour (0: nothing shows); above 1 it saturates
  float range = 100;    // radius of the glow, units of the object's space
};

class LensFlare : public Component {
 public:
  Color color{1, 1, 1, 1};
  float brightness = 1;  // scales the flare's size, and its strength up to 1 (0: nothing shows)
  float size = 60;       // radius of the flare at brightness 1, units of the object's space
};

}  // namespace kestrava
