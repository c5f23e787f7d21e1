#pragma once
// Every component class of host/ (the core's channel to the host application). app/ hands this
// function to the engine's start-up, which runs it after the engine's own registrations.
namespace kestrava {

void register_host_classes();

}  // namespace kestrava
