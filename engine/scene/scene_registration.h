#pragma once
// The scene module's component classes (buttons, input fields, sliders), registered by the engine's
// start-up (engine/startup). Registering again changes nothing.
namespace kestrava::engine {

void register_scene_classes();

}  // namespace kestrava::engine
