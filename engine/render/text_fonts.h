#pragma once
// Font collections for UI texts: a theme's font first, then the system's fallback fonts.
#include "engine/raster/font.h"
#include "platform/texture.h"

namespace kestrava::render {

// The collection for a text's font (none: the system fonts). A font whose bytes FreeType cannot read
// is logged once and the system fonts serve.
raster::FontCollection& fonts_for(Font* font);

}  // namespace kestrava::render
