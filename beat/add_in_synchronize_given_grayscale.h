#pragma once
// AddInSynchronizeGivenGrayscale: adds a SynchronizeGrayscaleToneMode at start (Beats → bias,
// BeatAmount → max, RestAmount → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_grayscale_tone_mode.h"

namespace kestrava {

class AddInSynchronizeGivenGrayscale : public AddInConfigurator<SynchronizeGrayscaleToneMode> {
 public:
  float Beats = 0;
  float BeatAmount = 1;
  float RestAmount = 0.1f;

 protected:
  void copy_to(SynchronizeGrayscaleToneMode& s) override;
};

void register_add_in_synchronize_given_grayscale_class();

}  // namespace kestrava
