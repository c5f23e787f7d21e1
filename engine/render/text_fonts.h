#pragma once
// Font collections for UI texts (a theme's font first, then the system's fallback fonts) and the
// layouts of the texts drawn, kept across frames.
#include "engine/raster/font.h"
#include "engine/raster/text_layout_cache.h"
#include "platform/texture.h"

namespace kestrava::render {

// The collection for a text's font (none: the system fonts). A font whose bytes FreeType cannot read
// is logged once and the system fonts serve.
raster::FontCollection& fonts_for(Font* font);

// The renderer's text layouts; uninstall_renderer clears them (and which texts were reported shortened).
raster::TextLayoutCache& text_layouts();

}  // namespace kestrava::render
