#pragma once
// SynchronizeFlare: raises the brightness of the lens flare on its object to `max` on each beat and
// lets it settle toward `min` between beats.
#include "beat/single_value_sync.h"
#include "platform/lights.h"

namespace kestrava {

class SynchronizeFlare : public SingleValueSync<SynchronizeFlare, LensFlare> {
 public:
  SynchronizeFlare() : SingleValueSync(10, 0) {}
  static constexpr const char* kRoutine = "FlareBrightness";
  static constexpr const char* kDriven = "LensFlare";
  static float& value(LensFlare& l) { return l.brightness; }
};

void register_synchronize_flare_class();

}  // namespace kestrava
