#pragma once
// Every component class of theme/ (theme loading and preparation). app/ hands this function to the engine's
// start-up, which runs it after the engine's own registrations.
namespace kestrava {

void register_theme_classes();

}  // namespace kestrava
