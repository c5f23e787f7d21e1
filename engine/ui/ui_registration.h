#pragma once
// The UI module's component classes (canvases, images, texts, ...) and the theme packages'
// "texture" and "font" decoders, registered by the engine's start-up (engine/startup).
namespace kestrava {

void register_ui_classes();
void register_ui_decoders();

}  // namespace kestrava
