#pragma once
// The renderer's pixels behind the platform's picture assets: textures get a premultiplied,
// mip-mapped raster form (built once, kept in renderer_data), render textures own a raster surface.
#include <memory>

#include "engine/raster/surface.h"
#include "engine/raster/texture.h"
#include "platform/rendering.h"
#include "platform/texture.h"

namespace kestrava::render {

// The raster form of a texture; null when it has no pixels. Built on first use, when an unreadable
// texture gives up its straight RGBA copy; a photo let go is loaded again (Texture::reload).
std::shared_ptr<const raster::Texture> raster_texture(Texture& texture);
// The same for drawing it with `drawn_side` pixels across the texture's shorter side: a texture
// that can reload (a photo) is reloaded with a margin when held smaller than that; see
// shrink_idle_pictures for the way back. Each photo costs about the memory of its size on screen.
std::shared_ptr<const raster::Texture> raster_texture_drawn(Texture& texture, float drawn_side);
// End of frame: a reloadable picture not drawn for 45 frames lets its pixels go (raster_texture
// loads them again at its first size); one held at least twice as large as its draws needed for
// 45 frames in a row is loaded again at what they needed, never below its first size. The drawing
// thread only; a texture destroyed since is forgotten, never touched.
void shrink_idle_pictures();
// The surface of a render texture (made, or remade after a size or format change, on use), in the
// texture's own format.
raster::Surface& surface_of(RenderTexture& texture);
std::shared_ptr<raster::Surface> shared_surface_of(RenderTexture& texture);
// The same surface as stored, for kernels that read any format: a half-float target that the blur
// kernels wrote holds unorm16 until something else uses it (surface_of converts it back).
raster::Surface& stored_surface_of(RenderTexture& texture);
// The surface, as stored, for a pass that writes every pixel without reading the old ones: a
// temporary target just taken is not cleared first (surface_of clears it).
raster::Surface& surface_to_overwrite(RenderTexture& texture);

// Returns every temporary target still taken (end of frame), logging how many were left out.
void reclaim_temporaries();

}  // namespace kestrava::render
