#pragma once
// Every component class of shell/ (the launch and the preview scene shell). app/ hands this
// function to the engine's start-up, which runs it after the engine's own registrations.
namespace kestrava {

void register_shell_classes();

}  // namespace kestrava
