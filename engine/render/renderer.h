#pragma once
// The renderer's entry points for the engine and tests: install it (classes, shaders, frame hooks)
// and render a frame's cameras outside the frame loop.
#include "engine/raster/surface.h"

namespace kestrava::render {

// Registers the rendering and UI-effect component classes, installs the built-in shaders and adds
// the render, GUI and end-of-frame hooks to the frame loop. Call again after engine::reset_world().
void install_renderer();

// The render pass: every enabled camera in depth order draws its canvases into its target, then its
// image effects run; the screen keeps the result. The frame loop's hook calls it.
void render_cameras();
// The GUI pass's drawing (labels and buttons recorded by on_gui), onto the screen.
void draw_gui();

// The screen's surface (tests).
const raster::Surface& screen_surface();

}  // namespace kestrava::render
