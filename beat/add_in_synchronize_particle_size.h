/*
 * Stores an axis choice and two sizes, which the base class's start step writes into the
 * synchronizer it adds.
 */
#pragma once
// AddInSynchronizeParticleSize: adds a SynchronizeParticleSize at start (Beats → bias, _SelectAxis →
// axis, beatSize → max, minValue → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_particle_size.h"

namespace kestrava {

class AddInSynchronizeParticleSize : public AddInConfigurator<AddInSynchronizeParticleSize, SynchronizeParticleSize> {
 public:
  float Beats = 0;
  // Copied even when untouched, so XYZ replaces the synchronizer's own default axis.
  Axis _SelectAxis = Axis::XYZ;
  float beatSize = 0;
  float minValue = 0;

  static auto mapping() {
    using C = AddInSynchronizeParticleSize;
    using S = SynchronizeParticleSize;
    // Themes store values under these strings, so a member can be renamed as long as its string
    // stays.
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("_SelectAxis", &C::_SelectAxis, &S::axis),
        copied("beatSize", &C::beatSize, &S::max),
        copied("minValue", &C::minValue, &S::min)
    };
  }
};

void register_add_in_synchronize_particle_size_class();

}  // namespace kestrava
