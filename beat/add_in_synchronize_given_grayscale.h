/*
 * Holds the beat and rest amounts a theme stores and hands them over once, at start, to the
 * synchronizer the base class adds.
 */
#pragma once
// AddInSynchronizeGivenGrayscale: adds a SynchronizeGrayscaleToneMode at start (Beats → bias,
// BeatAmount → max, RestAmount → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_grayscale_tone_mode.h"

namespace kestrava {

class AddInSynchronizeGivenGrayscale : public AddInConfigurator<AddInSynchronizeGivenGrayscale, SynchronizeGrayscaleToneMode> {
 public:
  float Beats = 0;
  // A configurator left at its defaults still overwrites the synchronizer's own values: max
  // becomes 1, min 0.1 and bias 0.
  float BeatAmount = 1;
  float RestAmount = 0.1f;

  static auto mapping() {
    using C = AddInSynchronizeGivenGrayscale;
    using S = SynchronizeGrayscaleToneMode;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("BeatAmount", &C::BeatAmount, &S::max),
        copied("RestAmount", &C::RestAmount, &S::min)
    };
  }
};

void register_add_in_synchronize_given_grayscale_class();

}  // namespace kestrava
