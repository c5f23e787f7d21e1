/*
 * Feeds scale settings to a synchronizer and makes them loadable by name.
 */
#include "beat/add_in_synchronize_scale.h"

namespace kestrava {

void AddInSynchronizeScale::copy_to(SynchronizeScale& s) {
  s.bias = Beats;
  // Both ends are vectors. Left unset they are 1.01 and 1 per axis, a one percent pulse, where
  // zero defaults would give zero scale.
  s.max = beatScale;
  s.min = restScale;
  s.axiss = _ScaleOnAxis;
}

void register_add_in_synchronize_scale_class() {
  define_class<AddInSynchronizeScale>("AddInSynchronizeScale", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeScale::Beats);
    c.field("beatScale", &AddInSynchronizeScale::beatScale);
    c.field("restScale", &AddInSynchronizeScale::restScale);
    c.field("_ScaleOnAxis", &AddInSynchronizeScale::_ScaleOnAxis);
  });
}

}  // namespace kestrava
