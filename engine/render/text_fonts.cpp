#include "engine/render/text_fonts.h"

#include <memory>
#include <stdexcept>

#include "common/log.h"

namespace kestrava::render {

namespace {
raster::FontCollection& system_collection() {
  static raster::FontCollection c = raster::FontCollection::with_system_fallbacks();
  return c;
}
}  // namespace

raster::TextLayoutCache& text_layouts() {
  // Never destroyed: an engine held in a static (a host session) uninstalls the renderer at exit,
  // after function statics made later than it are gone.
  static auto* c = new raster::TextLayoutCache;
  return *c;
}

raster::FontCollection& fonts_for(Font* font) {
  if (!font) return system_collection();
  if (font->renderer_data) return *std::static_pointer_cast<raster::FontCollection>(font->renderer_data);
  std::vector<std::shared_ptr<raster::FontFace>> first;
  try {
    first.push_back(raster::FontFace::from_memory(font->bytes, font->path.empty() ? font->name : font->path));
  } catch (const std::exception& e) {
    engine_log::write(std::string("Font not usable, the system fonts are used instead: ") + e.what());
  }
  auto c = std::make_shared<raster::FontCollection>(raster::FontCollection::with_system_fallbacks(std::move(first)));
  // Stored even when the font's bytes failed to load, so the failed attempt is not repeated.
  font->renderer_data = c;
  return *c;
}

}  // namespace kestrava::render
