/*
 * Sets the image fill synchronizer's bias and its two limits from this configurator at start, and
 * registers the fields; the synchronizer's other values stay as its constructor left them.
 */
#include "beat/add_in_synchronize_image_fill.h"

namespace kestrava {

void AddInSynchronizeImageFill::copy_to(SynchronizeImageFill& s) {
  s.bias = Beats;
  s.max = BeatAmount;
  s.min = RestAmount;
}

void register_add_in_synchronize_image_fill_class() {
  define_class<AddInSynchronizeImageFill>("AddInSynchronizeImageFill", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeImageFill::Beats);
    c.field("BeatAmount", &AddInSynchronizeImageFill::BeatAmount);
    c.field("RestAmount", &AddInSynchronizeImageFill::RestAmount);
  });
}

}  // namespace kestrava
