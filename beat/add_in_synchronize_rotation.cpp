/*
 * Fills a rotation synchronizer from stored settings, and registers one field more than it hands
 * over.
 */
#include "beat/add_in_synchronize_rotation.h"

namespace kestrava {

void AddInSynchronizeRotation::copy_to(SynchronizeRotation& s) {
  s.bias = Beats;
  s.max = beatSpeed;
  s.min = restSpeed;
  // Copied without negation: ClockWise true gives isInvertRotate true, and the false default
  // leaves it false. The speeds above keep their sign as stored.
  s.isInvertRotate = ClockWise;
}

void register_add_in_synchronize_rotation_class() {
  define_class<AddInSynchronizeRotation>("AddInSynchronizeRotation", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeRotation::Beats);
    c.field("beatSpeed", &AddInSynchronizeRotation::beatSpeed);
    c.field("restSpeed", &AddInSynchronizeRotation::restSpeed);
    c.field("ClockWise", &AddInSynchronizeRotation::ClockWise);
    c.field("speed", &AddInSynchronizeRotation::speed);
  });
}

}  // namespace kestrava
