#pragma once
// The animation module's registrations, made by the engine's start-up (engine/startup): the
// Animator class, and the theme-package decoders of the kinds "animation_clip" and
// "animator_controller" (JSON entries, docs/animation-format.md). Registering again replaces the
// decoders with the same ones, e.g. after a test removed them.
namespace kestrava::animation {

void register_animation_classes();
void register_animation_decoders();

}  // namespace kestrava::animation
