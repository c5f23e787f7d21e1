#pragma once
// Every component class of beat/ (the audio level sampler, the synchronizers and their add-in
// configurators). app/ hands this function to the engine's start-up, which runs it after the
// engine's own registrations.
namespace kestrava {

void register_beat_classes();

}  // namespace kestrava
