#pragma once
// SynchronizeImageFill: raises the fill amount of the UI image on its object to `max` on each beat
// and lets it settle toward `min` between beats.
#include "beat/single_value_sync.h"
#include "platform/ui.h"

namespace kestrava {

class SynchronizeImageFill : public SingleValueSync<SynchronizeImageFill, Image> {
 public:
  SynchronizeImageFill() : SingleValueSync(1, 0.1f) {}
  static constexpr const char* kRoutine = "ImageFill";
  static constexpr const char* kDriven = "Image";
  static float& value(Image& l) { return l.fillAmount; }
};

void register_synchronize_image_fill_class();

}  // namespace kestrava
