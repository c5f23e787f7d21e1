#pragma once
// Every component class of playback/ (theme playback). app/ hands this function to the engine's
// start-up, which runs it after the engine's own registrations.
namespace kestrava {

void register_playback_classes();

}  // namespace kestrava
