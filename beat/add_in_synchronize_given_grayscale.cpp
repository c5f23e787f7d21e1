/*
 * Copies the configurator's three numbers into the grayscale synchronizer once at start, replacing
 * that object's own defaults, so unset amounts arrive as 1 and 0.1, and registers the fields by
 * name.
 */
#include "beat/add_in_synchronize_given_grayscale.h"

namespace kestrava {

void AddInSynchronizeGivenGrayscale::copy_to(SynchronizeGrayscaleToneMode& s) {
  s.bias = Beats;
  s.max = BeatAmount;
  s.min = RestAmount;
}

void register_add_in_synchronize_given_grayscale_class() {
  define_class<AddInSynchronizeGivenGrayscale>("AddInSynchronizeGivenGrayscale", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeGivenGrayscale::Beats);
    c.field("BeatAmount", &AddInSynchronizeGivenGrayscale::BeatAmount);
    c.field("RestAmount", &AddInSynchronizeGivenGrayscale::RestAmount);
  });
}

}  // namespace kestrava
