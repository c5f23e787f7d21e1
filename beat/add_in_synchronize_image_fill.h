#pragma once
// AddInSynchronizeImageFill: adds a SynchronizeImageFill at start (Beats → bias, BeatAmount → max,
// RestAmount → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_image_fill.h"

namespace kestrava {

class AddInSynchronizeImageFill : public AddInConfigurator<SynchronizeImageFill> {
 public:
  float Beats = 0;
  float BeatAmount = 1;
  float RestAmount = 0.1f;

 protected:
  void copy_to(SynchronizeImageFill& s) override;
};

void register_add_in_synchronize_image_fill_class();

}  // namespace kestrava
