#pragma once
// Turning particle systems, lights and lens flares into raster quads. The renderer calls these while
// it walks a canvas in tree order, so the sprites land in the same display list as the UI around them.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/raster/display_list.h"
#include "engine/raster/matrix.h"
#include "engine/raster/texture.h"
#include "platform/lights.h"
#include "platform/particles.h"

namespace kestrava::particles {

struct DrawContext {
  raster::Matrix3 world_to_target;  // world (scene) coordinates, y up, to target pixels
  int target_width = 720;           // pixels, for culling
  int target_height = 1280;         // pixels; also the viewport height of min/max particle sizes
  // What masks around the drawing impose (UI inside masks): target pixels outside `clip` stay
  // untouched, and each mask picture's alpha (innermost first) limits the rest.
  std::optional<raster::RectI> clip{};
  std::vector<raster::MaskLayer> masks{};
};

// A picture for a texture or sprite asset, with the part of it to draw.
struct SpritePicture {
  std::shared_ptr<const raster::Texture> texture;
  raster::RectF uv{0, 0, 1, 1};
};
// How texture and sprite assets become pictures; the renderer installs it. Without one (or when it
// returns no texture) particles draw the built-in soft dot.
using PictureSource = std::function<SpritePicture(Asset&)>;
void set_picture_source(PictureSource source);

// Built-in pictures: a soft round dot (particles without a texture, light glows) and a flare.
const std::shared_ptr<const raster::Texture>& soft_dot_texture();
const std::shared_ptr<const raster::Texture>& flare_texture();

// Each appends its draws and returns how many sprites they hold (a particle system's sprites go in one
// band-drawn batch command, lights and flares are one quad each). A system draws only with a renderer (and only when
// both are active and enabled — append_object_draws checks that; the others draw what they are given).
std::size_t append_particle_draws(const ParticleSystem& system, const ParticleRenderer& renderer,
                                  const DrawContext& context, raster::DisplayList& list);
std::size_t append_light_draw(const Light& light, const DrawContext& context, raster::DisplayList& list);
std::size_t append_lens_flare_draw(const LensFlare& flare, const DrawContext& context, raster::DisplayList& list);

// The context for a canvas: canvas_to_target maps the canvas's local units (y up) to target pixels,
// canvas_world_inverse is the inverse of the canvas object's world matrix.
DrawContext canvas_context(const raster::Matrix3& canvas_to_target, const Mat4& canvas_world_inverse, int target_width,
                           int target_height);

// For a tree walk that draws each component where it sits: a ParticleRenderer draws its object's
// particle system, a Light its glow, a LensFlare its flare (each when enabled and its object active).
// False, with nothing added, for any other component.
bool append_component_draws(const Component& component, const DrawContext& context, raster::DisplayList& list);

// Everything of these kinds that the object itself carries (not its children), active and enabled:
// its particle system (with its renderer), then its light, then its lens flare.
std::size_t append_object_draws(const SceneObject& object, const DrawContext& context, raster::DisplayList& list);

}  // namespace kestrava::particles
