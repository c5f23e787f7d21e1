/*
 * Translates gradient settings into the differently named members of a synchronizer and registers
 * them for data. The copy makes no choice between modes: switches, ranges and rotation type are
 * all passed on, whatever their values.
 */
#include "beat/add_in_synchronize_ui_gradient.h"

namespace kestrava {

void AddInSynchronizeUIGradient::copy_to(SynchronizeUIGradient& s) {
  s.bias = Beats;
  // The switches are independent and start false, so several can be on together, and a
  // configurator with none set hands over five false values.
  s.IsSynchronizeOffset = IsSynchronizeOffset;
  s.IsSynchronizeVerticleHorizontalOffset = IsSynchronizeVerticleHorizontalOffset;
  s.IsSynchronizeRotation = IsSynchronizeRotation;
  s.IsSynchronizeTwoColor = IsSynchronizeTwoColor;
  s.IsSynchronizeFourColor = IsSynchronizeFourColor;
  s.maxGradiant = beatOffset;
  s.minGradiant = restOffset;
  // The targets of this pair are spelled maxVhOffset and minVgOffset; despite the differing
  // letters they are the two ends of one range.
  s.maxVhOffset = VAndHBeatOffset;
  s.minVgOffset = VAndHRestOffset;
  // Stored themes may hold a number outside RotationType's members, and it passes through here
  // unchecked.
  s.rotatinType = Type;
  s.gradiantRotateMax = beatRotation;
  s.gradiantRotateMin = restRotation;
}

void register_add_in_synchronize_ui_gradient_class() {
  define_class<AddInSynchronizeUIGradient>("AddInSynchronizeUIGradient", [](auto& c) {
    configurator_fields(c);
    c.field("Beats", &AddInSynchronizeUIGradient::Beats);
    c.field("IsSynchronizeOffset", &AddInSynchronizeUIGradient::IsSynchronizeOffset);
    // The string is the key in stored data, so its spelling has to stay even if the member is
    // renamed.
    c.field("IsSynchronizeVerticleHorizontalOffset", &AddInSynchronizeUIGradient::IsSynchronizeVerticleHorizontalOffset);
    c.field("IsSynchronizeRotation", &AddInSynchronizeUIGradient::IsSynchronizeRotation);
    c.field("IsSynchronizeTwoColor", &AddInSynchronizeUIGradient::IsSynchronizeTwoColor);
    c.field("IsSynchronizeFourColor", &AddInSynchronizeUIGradient::IsSynchronizeFourColor);
    c.field("beatOffset", &AddInSynchronizeUIGradient::beatOffset);
    c.field("restOffset", &AddInSynchronizeUIGradient::restOffset);
    c.field("VAndHBeatOffset", &AddInSynchronizeUIGradient::VAndHBeatOffset);
    c.field("VAndHRestOffset", &AddInSynchronizeUIGradient::VAndHRestOffset);
    c.field("Type", &AddInSynchronizeUIGradient::Type);
    c.field("beatRotation", &AddInSynchronizeUIGradient::beatRotation);
    c.field("restRotation", &AddInSynchronizeUIGradient::restRotation);
  });
}

}  // namespace kestrava
