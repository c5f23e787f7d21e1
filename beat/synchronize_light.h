#pragma once
// SynchronizeLight: raises the intensity of the light on its object to `max` on each beat and lets it
// settle toward `min` between beats.
#include "beat/single_value_sync.h"
#include "platform/lights.h"

namespace kestrava {

class SynchronizeLight : public SingleValueSync<SynchronizeLight, Light> {
 public:
  SynchronizeLight() : SingleValueSync(0, 0) {}
  static constexpr const char* kRoutine = "LightIntensity";
  static constexpr const char* kDriven = "Light";
  static float& value(Light& l) { return l.intensity; }
};

void register_synchronize_light_class();

}  // namespace kestrava
