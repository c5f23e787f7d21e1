#pragma once
// AddInSynchronizeParticleSize: adds a SynchronizeParticleSize at start (Beats → bias, _SelectAxis →
// axis, beatSize → max, minValue → min).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_particle_size.h"

namespace kestrava {

class AddInSynchronizeParticleSize : public AddInConfigurator<SynchronizeParticleSize> {
 public:
  float Beats = 0;
  Axis _SelectAxis = Axis::XYZ;
  float beatSize = 0;
  float minValue = 0;

 protected:
  void copy_to(SynchronizeParticleSize& s) override;
};

void register_add_in_synchronize_particle_size_class();

}  // namespace kestrava
