#pragma once
// Theme-package decoders for the kinds "animation_clip" and "animator_controller" (JSON entries,
// docs/animation-format.md). They are registered when the engine starts (a static initialiser of
// this module); register_animation_decoders() registers them again, e.g. after a test removed them.
namespace kestrava::animation {

void register_animation_decoders();

}  // namespace kestrava::animation
