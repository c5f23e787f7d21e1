#pragma once
// The animation pass: every enabled animator advances by frame time, fires its events and applies
// its curves, in the order the animators were enabled.
//
// The pass joins the frame loop by itself: the first animator enabled adds the pass's hook
// (engine::add_hook(Pass::Animation, ...)), the last one disabled removes it. engine::reset_world()
// disables every component before it clears the hooks, so the pass comes back with the first
// animator of the next world; nothing needs to be called after a reset.
#include <cstddef>

namespace kestrava::animation {

// What the hook runs with time::delta(). A step of 0 (time scale 0) changes nothing.
void advance_all(float dt);

// Enabled animators in the pass, and whether its hook is in the frame loop (for tests).
std::size_t enabled_count();
bool hook_installed();

}  // namespace kestrava::animation
