/*
 * Carries fill settings from a stored theme to a synchronizer: the base class walks mapping() at
 * start and writes each row across.
 */
#pragma once
// AddInSynchronizeImageFill: adds a SynchronizeImageFill at start (Beats → bias, BeatAmount → max,
// RestAmount → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_image_fill.h"

namespace kestrava {

class AddInSynchronizeImageFill : public AddInConfigurator<AddInSynchronizeImageFill, SynchronizeImageFill> {
 public:
  float Beats = 0;
  float BeatAmount = 1;
  float RestAmount = 0.1f;

  // Static because registration reads the list without an instance; a field with no row here is
  // neither registered nor copied.
  static auto mapping() {
    using C = AddInSynchronizeImageFill;
    using S = SynchronizeImageFill;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("BeatAmount", &C::BeatAmount, &S::max),
        copied("RestAmount", &C::RestAmount, &S::min)
    };
  }
};

void register_add_in_synchronize_image_fill_class();

}  // namespace kestrava
