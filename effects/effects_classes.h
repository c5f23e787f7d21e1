#pragma once
// Every component class of effects/ (image effects, motion and overlay helpers). app/ hands this
// function to the engine's start-up, which runs it after the engine's own registrations.
namespace kestrava {

void register_effects_classes();

}  // namespace kestrava
