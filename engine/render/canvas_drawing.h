#pragma once
// Turning canvases into a display list: UI objects laid out from their rectangle transforms, scaled
// from the canvas's reference size to the target, drawn in tree order (inactive objects draw nothing),
// with masks, fills, materials and the UI effects.
#include "engine/raster/display_list.h"
#include <string>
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

// A text as it is laid out on a target: the box its lines take and its own rectangle, in target
// pixels from the top left (bounding boxes when turned), the size it was laid out at (after fitting)
// and its lines.
struct TextBox {
  std::string object;  // the object's path
  std::string text;
  raster::RectF lines_box, rect;
  float size_px = 0;
  int lines = 0;
  bool ellipsized = false;
};
// The canvas's active texts that lay out any line, in drawing order.
void canvas_texts(Canvas& canvas, int width, int height, std::vector<TextBox>& out);

// The canvas scale from its reference size to a target (the smaller of the two axis ratios).
float canvas_scale(const Canvas& canvas, int width, int height);

}  // namespace kestrava::render
