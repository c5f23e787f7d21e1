// Particle sprites, light glows and lens flares as raster quads.
#include "engine/particles/particle_draws.h"

#include "engine/particles/sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrava::particles {

namespace {

// Holds the installed source in a function-local static, so it exists from the first use,
// whichever of the setter and picture_for comes first. It starts empty, and picture_for tests for
// that.
PictureSource& picture_source() {
  static PictureSource source;
  return source;
}

// The 2D part of a scene matrix (x, y columns and the translation) as a raster matrix.
raster::Matrix3 plane_of(const Mat4& m) {
  // The 4x4 matrix is stored by columns, with the translation in elements 12 and 13, while the
  // raster matrix is listed by rows. Depth is dropped.
  return {{m.m[0], m.m[4], m.m[12], m.m[1], m.m[5], m.m[13], 0, 0, 1}};
}

struct PlaneMap {
  raster::Matrix3 to_target;  // simulation space to target pixels
  double a, b, c, d;          // its linear part
  float unit_pixels;          // pixels per unit of the object's space (geometric mean of the axes)
  float base_degrees;         // where the object's +x points on the target, clockwise from +x
  bool flips;                 // y up becomes y down: angles turn the other way
};

// to_target depends on where particle positions live, but scale and angle are taken from the
// object's matrix in both cases. World-space particles therefore still grow and turn with their
// object, while their positions are mapped without it.
PlaneMap map_for(const raster::Matrix3& world_to_target, const Mat4& object, bool local_space) {
  const raster::Matrix3 obj = world_to_target * plane_of(object);
  PlaneMap p{};
  p.to_target = local_space ? obj : world_to_target;
  p.a = obj.m[0];
  p.b = obj.m[1];
  p.c = obj.m[3];
  p.d = obj.m[4];
  // The determinant is the area scale, so its root is the mean scale: axes of 2 and 8 pixels per
  // unit give 16 and thus 4. Its sign shows mirroring; x scale 100 with y scale -100 gives -10000,
  // so flips is set.
  const double det = p.a * p.d - p.b * p.c;
  p.unit_pixels = static_cast<float>(std::sqrt(std::abs(det)));
  p.base_degrees = static_cast<float>(std::atan2(p.c, p.a) * 180.0 / 3.14159265358979323846);
  p.flips = det < 0;
  return p;
}

// The factors apply from right to left: size first, then turn, then move. Another order would skew
// the sprite or swing it around the target's origin.
raster::Matrix3 sprite_matrix(raster::Point centre, float width, float height, float degrees) {
  return raster::Matrix3::translate(centre.x, centre.y) * raster::Matrix3::rotate_degrees(degrees) *
         raster::Matrix3::scale(width, height);
}

// Tests the square around the circle, so a glow near a corner may pass without touching the
// target. That costs a little drawing but drops nothing visible.
bool on_target(raster::Point c, float radius, const DrawContext& ctx) {
  return c.x + radius >= 0 && c.y + radius >= 0 && c.x - radius <= static_cast<float>(ctx.target_width) &&
         c.y - radius <= static_cast<float>(ctx.target_height);
}

// The renderer's own texture wins over the material's "_MainTex". The soft dot is used if there is
// no asset, no installed source, or a picture without width. Calling an empty std::function would
// throw, hence the test before the call.
SpritePicture picture_for(const ParticleRenderer& renderer) {
  Asset* asset = renderer.texture.get();
  if (!asset) {
    if (const Material* m = renderer.material_in_use()) asset = m->get_texture("_MainTex").get();
  }
  if (asset && picture_source()) {
    SpritePicture p = picture_source()(*asset);
    if (p.texture && p.texture->width() > 0) return p;
  }
  return {soft_dot_texture(), {0, 0, 1, 1}};
}

raster::ColorF clamped(Color c) {
  return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
          std::clamp(c.a, 0.0f, 1.0f)};
}

raster::QuadCommand glow_quad(const DrawContext& ctx, raster::Point centre, float width, float height, raster::ColorF tint,
                              std::shared_ptr<const raster::Texture> picture) {
  raster::QuadCommand q;
  q.draw.clip = ctx.clip;
  // The quad carries the innermost mask itself and the remaining ones in outer_masks. Skipping the
  // first element is valid only because the list is known to be non-empty here.
  if (!ctx.masks.empty()) {
    q.mask_picture = ctx.masks.front().picture;
    q.target_to_mask = ctx.masks.front().target_to_mask;
    q.outer_masks.assign(ctx.masks.begin() + 1, ctx.masks.end());
  }
  q.draw.transform = sprite_matrix(centre, width, height, 0);
  // A unit square around the origin, so the transform's scale is the full width and height and its
  // translation is the centre.
  q.draw.rect = {-0.5f, -0.5f, 0.5f, 0.5f};
  q.draw.tint = tint;
  q.draw.blend = raster::BlendMode::additive;
  q.texture = std::move(picture);
  return q;
}

}  // namespace

void set_picture_source(PictureSource source) { picture_source() = std::move(source); }

// Works out the mapping, picture and size limits once, sorts indices, then turns each visible
// particle into a placement in one shared batch. The result is the number of sprites the batch
// kept, and nothing joins the list when that is 0.
std::size_t append_particle_draws(const ParticleSystem& system, const ParticleRenderer& renderer,
                                  const DrawContext& ctx, raster::DisplayList& list) {
  const auto& ps = system.particles();
  if (ps.empty()) return 0;
  const PlaneMap map = map_for(ctx.world_to_target, system.transform().world_matrix(),
                               system.main.simulation_space == SimulationSpace::local);
  const SpritePicture picture = picture_for(renderer);
  const Color tint = renderer.tint();
  const raster::BlendMode blend =
      renderer.resolved_blend() == ParticleBlend::additive ? raster::BlendMode::additive : raster::BlendMode::normal;
  const float viewport = static_cast<float>(ctx.target_height);
  // Size limits are fractions of the target height: 0.01 at 1280 pixels is 12.8. The upper limit
  // is raised to the lower one if needed, so the clamping below cannot contradict itself.
  const float min_px = std::max(0.0f, renderer.min_particle_size) * viewport;
  const float max_px = std::max(min_px, renderer.max_particle_size * viewport);

  // Indices are sorted because the system's particles are read-only here. Oldest in front means
  // ascending age, which adds the oldest last; the stable sort keeps particles of equal age in a
  // fixed order, so they do not flicker between frames.
  std::vector<std::uint32_t> order(ps.size());
  std::iota(order.begin(), order.end(), 0u);
  if (renderer.sort_mode == ParticleSortMode::oldest_in_front)
    std::stable_sort(order.begin(), order.end(), [&](auto i, auto j) { return ps[i].age < ps[j].age; });
  else if (renderer.sort_mode == ParticleSortMode::youngest_in_front)
    std::stable_sort(order.begin(), order.end(), [&](auto i, auto j) { return ps[i].age > ps[j].age; });

  auto batch = std::make_shared<SpriteBatch>(picture.texture, picture.uv, blend);
  batch->set_clip(ctx.clip, ctx.masks);
  const double k = 3.14159265358979323846 / 180.0;
  for (std::uint32_t i : order) {
    const Particle& p = ps[i];
    const Color c = system.particle_color(p) * tint;
    if (!(c.a > 0)) continue;
    const Vec2 size = system.particle_size(p);
    float w = size.x * map.unit_pixels, h = size.y * map.unit_pixels;
    // The longer side is clamped and the other follows, keeping the proportions: 2 by 1 with a
    // minimum of 12.8 becomes 12.8 by 6.4. A size of 0 has no proportions to keep and would divide
    // by zero, so it becomes a square.
    const float big = std::max(w, h);
    if (big < min_px) {
      if (big > 0) {
        w *= min_px / big;
        h *= min_px / big;
      } else {
        w = h = min_px;
      }
    } else if (big > max_px) {
      w *= max_px / big;
      h *= max_px / big;
    }
    if (!(w > 0.01f && h > 0.01f)) continue;
    const auto centre = map.to_target.map(p.position.x, p.position.y);
    if (!centre) continue;
    // Clockwise on the target (y down), as the raster turns.
    const double turn = (map.base_degrees + (map.flips ? -p.rotation : p.rotation)) * k;
    const auto cs = static_cast<float>(std::cos(turn)), sn = static_cast<float>(std::sin(turn));
    SpritePlacement s;
    s.cx = centre->x;
    s.cy = centre->y;
    // The two vectors span the full width and height of the sprite. For w = 10 and a turn of 90
    // degrees, a is (0, 10) and b is (-h, 0).
    s.ax = w * cs;
    s.ay = w * sn;
    s.bx = -h * sn;
    s.by = h * cs;
    s.tint = clamped(c);
    batch->add(s, ctx.target_width, ctx.target_height);
  }
  const std::size_t added = batch->size();
  if (added > 0)
    list.add(raster::BandCommand{[batch](raster::Surface& target, int y0, int y1) { batch->draw_rows(target, y0, y1); }});
  return added;
}

std::size_t append_light_draw(const Light& light, const DrawContext& ctx, raster::DisplayList& list) {
  if (!(light.intensity > 0) || !(light.range > 0)) return 0;
  const PlaneMap map = map_for(ctx.world_to_target, light.transform().world_matrix(), true);
  const auto centre = map.to_target.map(0, 0);
  const float radius = light.range * map.unit_pixels;
  if (!centre || !(radius > 0.01f) || !on_target(*centre, radius, ctx)) return 0;
  const float k = light.intensity;
  const Color c{light.color.r * k, light.color.g * k, light.color.b * k, light.color.a};
  list.add(glow_quad(ctx, *centre, 2 * radius, 2 * radius, clamped(c), soft_dot_texture()));
  return 1;
}

std::size_t append_lens_flare_draw(const LensFlare& flare, const DrawContext& ctx, raster::DisplayList& list) {
  if (!(flare.brightness > 0) || !(flare.size > 0)) return 0;
  const PlaneMap map = map_for(ctx.world_to_target, flare.transform().world_matrix(), true);
  const auto centre = map.to_target.map(0, 0);
  // Brightness acts on both size and colour, but the colour factor stops at 1. With size 1 and 50
  // pixels per unit, brightness 0.5 gives radius 25 at half colour, and 2 gives radius 100 at full
  // colour.
  const float radius = flare.size * flare.brightness * map.unit_pixels;
  if (!centre || !(radius > 0.01f) || !on_target(*centre, radius, ctx)) return 0;
  const float k = std::min(flare.brightness, 1.0f);
  const Color c{flare.color.r * k, flare.color.g * k, flare.color.b * k, flare.color.a};
  list.add(glow_quad(ctx, *centre, 2 * radius, 2 * radius, clamped(c), flare_texture()));
  return 1;
}

DrawContext canvas_context(const raster::Matrix3& canvas_to_target, const Mat4& canvas_world_inverse, int target_width,
                           int target_height) {
  // The inverse applies first, taking world to canvas units, and then canvas to target. Clip and
  // masks stay empty for the caller to fill in.
  return {canvas_to_target * plane_of(canvas_world_inverse), target_width, target_height};
}

// The result tells whether the component is of a kind handled here, not whether something was
// drawn, so a disabled light still gives true. A ParticleSystem itself gives false, because its
// renderer does the drawing. Objects outside a scene are not tested for being active.
bool append_component_draws(const Component& component, const DrawContext& ctx, raster::DisplayList& list) {
  const SceneObject& o = component.object();
  const bool shows = component.enabled() && !component.is_destroyed() && (!o.in_scene() || o.active_in_hierarchy());
  if (const auto* renderer = dynamic_cast<const ParticleRenderer*>(&component)) {
    const auto* system = o.get_component<ParticleSystem>();
    if (shows && system && system->enabled()) append_particle_draws(*system, *renderer, ctx, list);
    return true;
  }
  if (const auto* light = dynamic_cast<const Light*>(&component)) {
    if (shows) append_light_draw(*light, ctx, list);
    return true;
  }
  if (const auto* flare = dynamic_cast<const LensFlare*>(&component)) {
    if (shows) append_lens_flare_draw(*flare, ctx, list);
    return true;
  }
  return false;
}

std::size_t append_object_draws(const SceneObject& object, const DrawContext& ctx, raster::DisplayList& list) {
  if (object.in_scene() && !object.active_in_hierarchy()) return 0;
  std::size_t n = 0;
  // Also covers a missing component, so the pointers can be passed straight in. The order of the
  // three appends below is the drawing order within the object.
  auto shows = [](const Component* c) { return c && c->enabled() && !c->is_destroyed(); };
  const auto* system = object.get_component<ParticleSystem>();
  const auto* renderer = object.get_component<ParticleRenderer>();
  if (shows(system) && shows(renderer)) n += append_particle_draws(*system, *renderer, ctx, list);
  if (const auto* light = object.get_component<Light>(); shows(light)) n += append_light_draw(*light, ctx, list);
  if (const auto* flare = object.get_component<LensFlare>(); shows(flare)) n += append_lens_flare_draw(*flare, ctx, list);
  return n;
}

}  // namespace kestrava::particles
