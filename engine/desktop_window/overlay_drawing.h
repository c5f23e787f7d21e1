#pragma once
// Drawing a desktop tool's own marks over a frame: boxes, lines and text in the raster's fonts. Plain
// functions on a surface; nothing here touches the scene.
#include <string_view>

#include "engine/raster/color.h"
#include "engine/raster/surface.h"

namespace kestrava::desktop {

// Blends a straight-alpha colour over the rectangle (clipped to the surface).
void fill_box(raster::Surface& target, raster::RectI box, raster::ColorF colour);

struct TextBox {
  int x = 0, y = 0;   // top left
  int width = 400;    // lines wrap inside it
  float size_px = 22;
  raster::ColorF colour{1, 1, 1, 1};
  raster::ColorF background{0, 0, 0, 0.7f};  // drawn behind the text's lines; alpha 0: none
  int max_height = 0;                         // 0: no limit; else lines below it are cut off
};
// Draws the text (line feeds start new lines) and returns the height it took, background included.
int draw_text_box(raster::Surface& target, std::string_view text, const TextBox& box);

}  // namespace kestrava::desktop
