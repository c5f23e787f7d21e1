#pragma once
// AddInSynchronizeScale: adds a SynchronizeScale at start (Beats → bias, beatScale → max,
// restScale → min, _ScaleOnAxis → axiss).
#include "beat/add_in_configurator.h"
#include "beat/synchronize_scale.h"

namespace kestrava {

class AddInSynchronizeScale : public AddInConfigurator<AddInSynchronizeScale, SynchronizeScale> {
 public:
  float Beats = 0;
  Vec3 beatScale{1.01f, 1.01f, 1.01f};
  Vec3 restScale{1, 1, 1};
  Axis _ScaleOnAxis = Axis::XYZ;

  static auto mapping() {
    using C = AddInSynchronizeScale;
    using S = SynchronizeScale;
    return std::tuple{
        copied("Beats", &C::Beats, &S::bias),
        copied("beatScale", &C::beatScale, &S::max),
        copied("restScale", &C::restScale, &S::min),
        copied("_ScaleOnAxis", &C::_ScaleOnAxis, &S::axiss)
    };
  }
};

void register_add_in_synchronize_scale_class();

}  // namespace kestrava
