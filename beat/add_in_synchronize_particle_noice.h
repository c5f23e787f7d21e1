#pragma once
// AddInSynchronizeParticleNoice: adds a SynchronizeParticleNoice at start (Beats → bias, beatNoice →
// max,
// restNoice → min, _beatNoice and _restNoice by their names).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_particle_noice.h"

namespace kestrava {

class AddInSynchronizeParticleNoice : public AddInConfigurator<AddInSynchronizeParticleNoice, SynchronizeParticleNoice> {
 public:
  float Beats = 0;
  float beatNoice = 0;
  float restNoice = 0;
  Vec3 _beatNoice{0, 0, 0};
  Vec3 _restNoice{0, 0, 0};

  static auto mapping() {
    using C = AddInSynchronizeParticleNoice;
    using S = SynchronizeParticleNoice;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("beatNoice", &C::beatNoice, &S::max),
        copied("restNoice", &C::restNoice, &S::min),
        copied("_beatNoice", &C::_beatNoice, &S::_beatNoice),
        copied("_restNoice", &C::_restNoice, &S::_restNoice)
    };
  }
};

void register_add_in_synchronize_particle_noice_class();

}  // namespace kestrava
