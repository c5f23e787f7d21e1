#pragma once
// Turning canvases into a display list: UI objects laid out from their rectangle transforms, scaled
// from the canvas's reference size to the target, drawn in tree order (inactive objects draw nothing),
// with masks, fills, materials and the UI effects.
#include "engine/raster/display_list.h"
#include <vector>

#include "platform/input.h"
#include "platform/rendering.h"
#include "platform/ui.h"

namespace kestrava::render {

// Appends the canvas's drawing for a target of width x height pixels.
void draw_canvas(Canvas& canvas, int width, int height, raster::DisplayList& list);

// A button a tap can reach and its rectangle in target pixels.
struct ButtonArea {
  Button* button = nullptr;
  raster::RectI rect;
};
// The canvas's active, interactable buttons in drawing order (later ones lie on top).
void canvas_buttons(Canvas& canvas, int width, int height, std::vector<ButtonArea>& out);

// The canvas scale from its reference size to a target (the smaller of the two axis ratios).
float canvas_scale(const Canvas& canvas, int width, int height);

}  // namespace kestrava::render
