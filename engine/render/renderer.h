#pragma once
// The renderer's entry points for the engine and tests: its classes, its place in the frame loop,
// and a frame's cameras rendered outside the frame loop.
#include <functional>

#include "engine/raster/display_list.h"
#include "engine/raster/surface.h"
#include "engine/raster/thread_pool.h"
#include "engine/render/canvas_drawing.h"
#include "platform/input.h"

namespace kestrava::render {

// The rendering and UI-effect component classes; the engine's start-up registers them (and the
// built-in shaders, render::install_builtin_shaders).
void register_render_classes();

// Adds the render, GUI and end-of-frame hooks to the frame loop; drawing splits its rows across
// `pool`, which must outlive uninstall_renderer(). The engine's start-up calls it (engine/startup).
void install_renderer(raster::ThreadPool& pool);
// Removes the hooks and lets go of the pool, the screen and the camera listeners.
void uninstall_renderer();
bool renderer_installed();
// The pool drawing splits across: the installed one, else the calling thread alone.
raster::ThreadPool& render_thread_pool();

// The render pass: every enabled camera in depth order draws its canvases into its target, then its
// image effects run; the screen keeps the result. The frame loop's hook calls it.
void render_cameras();

// Whether anyone looks at the screen itself: a window, a host, a snapshot (the default). A run that
// only records (`kestrava render`) says no; then the screen cameras after the last one whose frame a
// camera listener takes (the recorder's), and the GUI pass, are not drawn: nobody would see them.
// Their display lists are still made, so what drawing learns (a text's layout and whether it shows
// shortened) is the same. The listeners get the same frames either way.
void set_screen_seen(bool seen);

// Whether cameras keep their lists' unchanging first commands drawn (raster/layer_cache.h; the
// default). A benchmark that draws one frame again and again turns it off to time the drawing.
void set_kept_layers(bool keep);
// The GUI pass's drawing (labels and buttons recorded by on_gui), onto the screen.
void draw_gui();

// Called with each camera's display list and target just before the list is drawn, so that a
// benchmark can hand the same frame to a reference compositor; an empty function stops it.
void observe_display_lists(std::function<void(const raster::DisplayList&, const raster::Surface&)> observer);

// The topmost active, interactable UI button whose rectangle holds screen pixel (x, y) from the top
// left, as the screen's cameras last laid the canvases out; null when none does. A tap presses it.
Button* button_at(float x, float y);

// The active texts the screen's cameras draw, laid out as they would be drawn now, in drawing order.
std::vector<TextBox> screen_texts();

// The screen's surface (tests).
const raster::Surface& screen_surface();

}  // namespace kestrava::render
