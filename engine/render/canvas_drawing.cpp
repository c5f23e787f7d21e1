#include "engine/render/canvas_drawing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "common/log.h"
#include "engine/particles/particle_draws.h"
#include "engine/raster/clamp_cast.h"
#include "engine/raster/image_fill.h"
#include "engine/raster/text_draw.h"
#include "engine/raster/text_layout.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/picture_fit.h"
#include "engine/render/render_images.h"
#include "engine/render/sliced_images.h"
#include "engine/render/text_fonts.h"

namespace kestrava::render {

namespace {

using raster::Matrix3;

raster::ColorF to_raster(Color c) { return {c.r, c.g, c.b, c.a}; }

struct DrawState {
  Matrix3 canvas_to_target;  // canvas-local units (y up) to target pixels (y down)
  Mat4 canvas_world_inverse;
  float scale = 1;
  std::optional<raster::RectI> clip;
  raster::RectI target;  // the target's pixels
  std::shared_ptr<const raster::Surface> mask_picture;  // the innermost mask picture
  Matrix3 target_to_mask;
  std::vector<raster::MaskLayer> outer_masks;  // the mask pictures around it, innermost first
  particles::DrawContext particles;  // particle systems, lights and flares of this canvas
};

// Local (object) coordinates to target pixels.
Matrix3 object_to_target(const DrawState& st, const SceneObject& o) {
  // The inverse of the canvas's world matrix cancels the canvas's own placement in the scene,
  // leaving the object's position relative to the canvas root.
  const Mat4 m = st.canvas_world_inverse * o.transform().world_matrix();
  Matrix3 local;
  // The 4x4 matrix is stored by columns, so 0, 4, 12 form the x row and 1, 5, 13 the y row. Depth
  // is dropped: a turn about the x or y axis only squeezes the element and gives no perspective.
  local.m = {m.m[0], m.m[4], m.m[12], m.m[1], m.m[5], m.m[13], 0, 0, 1};
  return st.canvas_to_target * local;
}

// The element's rectangle with its top edge as y0 (local units are y up).
raster::RectF top_down_rect(const Rect& r) { return {r.x, r.y + r.height, r.x + r.width, r.y}; }

// The far edges are tested as sums because two finite values can still overflow to infinity when
// added.
bool finite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.x + r.width) && std::isfinite(r.y + r.height);
}

// Sprite rectangles count y from the bottom of the texture, while uv counts from the top, hence
// the 1 - y. A sprite at (0, 64) of 32 x 64 texels in a 128 x 128 texture gives u 0..0.25 and v
// 0..0.5, the upper half. A texture of zero size yields the whole picture instead of a division by
// zero.
raster::RectF sprite_uv(const Sprite& s) {
  const float tw = s.texture ? static_cast<float>(s.texture->width) : 1, th = s.texture ? static_cast<float>(s.texture->height) : 1;
  if (tw <= 0 || th <= 0) return {0, 0, 1, 1};
  return {s.rect.x / tw, 1 - (s.rect.y + s.rect.height) / th, (s.rect.x + s.rect.width) / tw, 1 - s.rect.y / th};
}

// Particle renderers name textures and sprites; their pictures are the renderer's.
const bool particle_pictures_installed = [] {
  // This runs during static initialisation, so the source is in place without a call from the
  // drawing code. An asset that is neither a texture nor a sprite with a texture gives an empty
  // picture.
  particles::set_picture_source([](Asset& asset) -> particles::SpritePicture {
    if (auto* t = dynamic_cast<Texture*>(&asset)) return {raster_texture(*t), {0, 0, 1, 1}};
    if (auto* sp = dynamic_cast<Sprite*>(&asset); sp && sp->texture) return {raster_texture(*sp->texture), sprite_uv(*sp)};
    return {};
  });
  return true;
}();

raster::FillMethod fill_method(FillMethod m) {
  switch (m) {
    case FillMethod::Horizontal: return raster::FillMethod::horizontal;
    case FillMethod::Vertical: return raster::FillMethod::vertical;
    case FillMethod::Radial90: return raster::FillMethod::radial90;
    case FillMethod::Radial180: return raster::FillMethod::radial180;
    case FillMethod::Radial360: return raster::FillMethod::radial360;
  }
  return raster::FillMethod::radial360;
}

// Radial 180 and 360 origins here count bottom, left, top, right; the raster counts radial 360 as
// bottom, right, top, left.
int raster_origin(FillMethod m, int origin) {
  // Keeps the table index within 0..3 whatever the scene data holds: 5 acts as 1. For radial 360,
  // origin 1 (left) then becomes 3, which is left in the raster's order.
  origin &= 3;
  if (m == FillMethod::Radial360) {
    static const int map[4] = {0, 3, 2, 1};
    return map[origin];
  }
  return origin;
}

void apply_effects(const SceneObject& o, raster::QuadCommand& c, const ElementLook& look) {
  if (look.tone) c.tone = look.tone;
  if (auto* g = o.get_component<UIGradient>(); g && g->enabled()) {
    raster::GradientEffect e;
    e.kind = g->gradientType == UIGradientType::FourColors ? raster::GradientKind::four_colors : raster::GradientKind::two_colors;
    e.color1 = to_raster(g->color1);
    e.color2 = to_raster(g->color2);
    e.color3 = to_raster(g->color3);
    e.color4 = to_raster(g->color4);
    e.offset = g->offset;
    e.offset2 = {g->offset2.x, g->offset2.y};
    e.rotation_degrees = g->rotation;
    c.gradient = e;
  }
  // Comes after the material's tone, so an enabled component replaces that tone and does not
  // combine with it. Mode None leaves the material's tone standing.
  if (auto* t = o.get_component<UIToneEffect>(); t && t->enabled() && t->toneMode != UIToneMode::None) {
    static const raster::ToneKind kinds[4] = {raster::ToneKind::none, raster::ToneKind::grayscale,
                                              raster::ToneKind::sepia, raster::ToneKind::negative};
    c.tone = raster::ToneEffect{kinds[static_cast<int>(t->toneMode) & 3], std::clamp(t->effectFactor, 0.0f, 1.0f)};
  }
}

void with_mask(const DrawState& st, raster::QuadCommand& c) {
  c.draw.clip = st.clip;
  // outer_masks needs no test of its own: draw_object adds to it only where it also leaves
  // mask_picture set.
  if (st.mask_picture) {
    c.mask_picture = st.mask_picture;
    c.target_to_mask = st.target_to_mask;
    c.outer_masks = st.outer_masks;
  }
}

// Target pixels across the texture's shorter side where the fitted picture lands: its rectangle
// on screen, stretched to the whole texture when only part of it (a crop) is shown.
float drawn_side(const Texture& texture, const Matrix3& m, const FittedPicture& fit) {
  const double sx = std::hypot(m.m[0], m.m[3]), sy = std::hypot(m.m[1], m.m[4]);
  const double uw = std::abs(fit.uv.x1 - fit.uv.x0), uh = std::abs(fit.uv.y1 - fit.uv.y0);
  if (!(uw > 1e-6) || !(uh > 1e-6) || texture.width <= 0 || texture.height <= 0) return 0;
  const double w = sx * std::abs(fit.rect.x1 - fit.rect.x0) / uw, h = sy * std::abs(fit.rect.y1 - fit.rect.y0) / uh;
  // Pixels per texel along each side, and so the shorter side's texels that keep it one to one.
  const double per_texel = std::max(w / texture.width, h / texture.height);
  return static_cast<float>(per_texel * std::min(texture.width, texture.height));
}

void draw_image(const DrawState& st, const SceneObject& o, Image& img, const Matrix3& m, raster::DisplayList& list) {
  const RectTransform* rt = o.rect_transform();
  if (!rt) return;
  raster::RectF rect = top_down_rect(rt->rect());
  raster::RectF uv{0, 0, 1, 1};
  raster::QuadCommand c;
  if (img.sprite && img.sprite->texture) {
    const FittedPicture fit = fit_picture(img, m, rect, sprite_uv(*img.sprite));
    c.texture = raster_texture_drawn(*img.sprite->texture, drawn_side(*img.sprite->texture, m, fit));
    rect = fit.rect;
    uv = fit.uv;
  }
  if (img.type == ImageType::Filled) {
    const raster::FillGeometry g = raster::fill_geometry(
        rect, uv, {fill_method(img.fillMethod), raster_origin(img.fillMethod, img.fillOrigin), img.fillAmount, img.fillClockwise});
    if (!g.visible) return;
    rect = g.rect;
    uv = g.uv;
    c.draw.sector = g.sector;
  }
  if ((img.type == ImageType::Sliced || img.type == ImageType::Tiled) && c.texture) {
    // Laid out at the element's device size, then drawn whole like a simple image.
    SlicedLayout l;
    l.uv = uv;
    l.border[0] = img.sprite->border.x;
    l.border[1] = img.sprite->border.y;
    l.border[2] = img.sprite->border.z;
    l.border[3] = img.sprite->border.w;
    l.units_per_texel = img.sprite->pixelsPerUnit > 0 ? 100.0f / img.sprite->pixelsPerUnit : 1.0f;
    l.width = rt->rect().width;
    l.height = rt->rect().height;
    const double det = m.m[0] * m.m[4] - m.m[1] * m.m[3];
    l.pixels_per_unit = static_cast<float>(std::sqrt(std::abs(det)));
    l.tiled = img.type == ImageType::Tiled;
    auto picture = sliced_picture(c.texture, l);
    if (!picture) return;
    c.texture.reset();
    c.single_texture = std::move(picture);
    uv = {0, 0, 1, 1};
  }
  const ElementLook look = element_look(img.material.get());
  c.draw.transform = m;
  c.draw.rect = rect;
  c.draw.uv = uv;
  c.draw.tint = to_raster(img.color * look.tint);
  c.draw.blend = look.blend;
  apply_effects(o, c, look);
  with_mask(st, c);
  list.add(std::move(c));
}

void draw_raw_image(const DrawState& st, const SceneObject& o, RawImage& img, const Matrix3& m, raster::DisplayList& list) {
  const RectTransform* rt = o.rect_transform();
  if (!rt || !img.texture) return;
  raster::QuadCommand c;
  if (auto* t = dynamic_cast<Texture*>(img.texture.get())) {
    c.texture = raster_texture(*t);
    if (!c.texture) return;
  } else if (auto* r = dynamic_cast<RenderTexture*>(img.texture.get())) {
    auto s = shared_surface_of(*r);
    if (s->empty()) return;
    // An rgba8 surface goes into the command by pointer; another format is converted into a new
    // surface now, while the list is being built.
    if (s->format() != raster::PixelFormat::rgba8) {
      auto eight = std::make_shared<raster::Surface>(s->width(), s->height());
      raster::copy_surface(*s, *eight);
      s = eight;
    }
    c.single_texture = s;
  } else {
    return;
  }
  const ElementLook look = element_look(img.material.get());
  c.draw.transform = m;
  c.draw.rect = top_down_rect(rt->rect());
  // uvRect counts from the bottom, so its lower half (0, 0, 1, 0.5) becomes v 0.5..1.
  c.draw.uv = {img.uvRect.x, 1 - (img.uvRect.y + img.uvRect.height), img.uvRect.x + img.uvRect.width, 1 - img.uvRect.y};
  c.draw.tint = to_raster(img.color * look.tint);
  c.draw.blend = look.blend;
  apply_effects(o, c, look);
  with_mask(st, c);
  list.add(std::move(c));
}

raster::TextStyle text_style(const Text& t, float px) {
  raster::TextStyle s;
  s.size_px = px;
  s.line_spacing = t.lineSpacing;
  const int a = static_cast<int>(t.alignment);
  s.horizontal = static_cast<raster::HorizontalAlign>(a % 3);
  s.vertical = static_cast<raster::VerticalAlign>(a / 3);
  s.horizontal_overflow = t.horizontalOverflow == HorizontalWrapMode::Wrap ? raster::HorizontalOverflow::wrap
                                                                            : raster::HorizontalOverflow::overflow;
  s.vertical_overflow = t.verticalOverflow == VerticalWrapMode::Truncate ? raster::VerticalOverflow::truncate
                                                                          : raster::VerticalOverflow::overflow;
  if (t.fit == TextFitMode::Shrink) {
    s.fit.shrink = true;
    // Sizes scale with the canvas like the font size does.
    s.fit.min_size_px = t.fontSize > 0 ? px * static_cast<float>(t.fitMinSize) / static_cast<float>(t.fontSize) : 0;
    s.fit.max_lines = t.fitLines;
  }
  return s;
}

// Whether the layout leaves out part of the text: characters past its bounds, a fitted text cut
// short with an ellipsis, or lines that did not fit the box (what follows the last kept line is more
// than spaces and line ends).
bool leaves_text_out(const raster::TextLayout& l, std::string_view text) {
  if (l.shortened || l.ellipsis_at >= 0) return true;
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return false;
  const int shown_to = l.lines.empty() ? 0 : l.lines.back().end_char;
  return shown_to < raster::utf16_length(text.substr(0, end + 1));
}

// The text's layout in target pixels (k per local unit), as drawing and measuring share it; null for
// a text that draws nothing.
std::shared_ptr<const raster::TextLayout> text_layout(const SceneObject& o, Text& t, const Matrix3& m, float& k) {
  const RectTransform* rt = o.rect_transform();
  if (!rt || t.text.empty() || t.fontSize <= 0) {
    t.shortened = false;
    return nullptr;
  }
  const Rect r = rt->rect();
  // Pixels per local unit, from the transform's area scale.
  const double det = m.m[0] * m.m[4] - m.m[1] * m.m[3];
  k = static_cast<float>(std::sqrt(std::abs(det)));
  if (!(k > 1e-6f)) return nullptr;
  raster::FontCollection& fonts = fonts_for(t.font.get());
  const raster::TextLayoutCache::Entry laid =
      text_layouts().get(fonts, t.text, text_style(t, t.fontSize * k), r.width * k, r.height * k);
  if (laid.first_shortening)
    engine_log::write("Text on " + o.name() + " is longer than a text may be laid out (" +
                      std::to_string(raster::kMaxMarksPerCluster) + " marks on a character, " +
                      std::to_string(raster::kMaxClustersPerLine) + " characters a line, " +
                      std::to_string(raster::kMaxLinesPerText) + " lines); the rest is not shown");
  return laid.layout;
}

void draw_text(const DrawState& st, const SceneObject& o, Text& t, const Matrix3& m, raster::DisplayList& list) {
  float k = 0;
  const std::shared_ptr<const raster::TextLayout> laid = text_layout(o, t, m, k);
  if (!laid) return;
  const Rect r = o.rect_transform()->rect();
  raster::FontCollection& fonts = fonts_for(t.font.get());
  const float box_w = r.width * k, box_h = r.height * k;
  const raster::TextLayout& layout = *laid;
  t.shortened = leaves_text_out(layout, t.text);
  if (layout.glyphs.empty()) return;
  const raster::RectI visible = st.clip ? raster::intersect(*st.clip, st.target) : st.target;
  if (visible.empty()) return;
  int shown = -1;
  if (auto* lim = o.get_component<VisibleCharacterLimiter>(); lim && lim->enabled()) shown = lim->visibleCharacterCount;
  const ElementLook look = element_look(t.material.get());
  const Color colour = t.color * look.tint;
  const bool plain = std::abs(m.m[1]) < 1e-6 && std::abs(m.m[3]) < 1e-6 && m.m[0] > 0 && m.m[4] < 0 &&
                     std::abs(m.m[0] + m.m[4]) < 1e-4 * std::abs(m.m[0]) && !o.get_component<UIGradient>() &&
                     !o.get_component<UIToneEffect>() && !look.tone;
  if (plain) {
    const auto top_left = m.map(r.x, r.y + r.height);
    if (!top_left) return;
    raster::GlyphCommand g;
    g.run = raster::make_glyph_run(fonts, layout, *top_left, shown, visible);
    g.how.color = to_raster(colour);
    g.how.blend = look.blend;
    g.how.clip = st.clip;
    if (st.mask_picture) {
      g.mask_picture = st.mask_picture;
      g.target_to_mask = st.target_to_mask;
      g.outer_masks = st.outer_masks;
    }
    list.add(std::move(g));
    return;
  }
  // Rotated, mirrored or effected text: drawn at device size into a picture, then as a quad. The
  // picture covers only the part of the box that lands on the target, so a box scaled far past the
  // target costs no more than the target.
  const auto inverse = m.inverse();
  if (!inverse) return;
  double px0 = 1e300, py0 = 1e300, px1 = -1e300, py1 = -1e300;
  for (auto [x, y] : {std::pair{visible.x0, visible.y0}, {visible.x1, visible.y0}, {visible.x0, visible.y1},
                      {visible.x1, visible.y1}}) {
    const auto local = inverse->map(x, y);
    if (!local) return;
    // Picture pixels: k per local unit, from the box's top-left, y down.
    const double px = (static_cast<double>(local->x) - r.x) * k, py = (static_cast<double>(r.y) + r.height - local->y) * k;
    px0 = std::min(px0, px);
    py0 = std::min(py0, py);
    px1 = std::max(px1, px);
    py1 = std::max(py1, py);
  }
  // At most 4096 pixels a side: only a transform that stretches one axis far more than the other
  // shows more of the box than the target has pixels.
  const int box_px_w = std::max(1, raster::ceil_pixel(box_w)), box_px_h = std::max(1, raster::ceil_pixel(box_h));
  const int x0 = std::clamp(raster::floor_pixel(px0) - 1, 0, box_px_w), y0 = std::clamp(raster::floor_pixel(py0) - 1, 0, box_px_h);
  const int x1 = std::clamp(raster::ceil_pixel(px1) + 1, x0, std::min(box_px_w, x0 + 4096));
  const int y1 = std::clamp(raster::ceil_pixel(py1) + 1, y0, std::min(box_px_h, y0 + 4096));
  if (x1 <= x0 || y1 <= y0) return;
  auto picture = std::make_shared<raster::Surface>(raster::render_text_surface(
      fonts, layout, x1 - x0, y1 - y0, {1, 1, 1, 1}, shown, {static_cast<float>(x0), static_cast<float>(y0)}));
  raster::QuadCommand c;
  c.single_texture = picture;
  c.draw.transform = m;
  c.draw.rect = {r.x + x0 / k, r.y + r.height - y0 / k, r.x + x1 / k, r.y + r.height - y1 / k};
  c.draw.tint = to_raster(colour);
  c.draw.blend = look.blend;
  apply_effects(o, c, look);
  with_mask(st, c);
  list.add(std::move(c));
}

// Corners that cannot be mapped are skipped; if none can, the limits stay inverted and the result
// is an empty rectangle. Taking minimum and maximum over the corners keeps the box ordered under
// mirroring and rotation. Edges round to the nearest pixel: 10.4 to 20.6 becomes 10 to 21.
raster::RectI bounding_pixels(const Matrix3& m, const Rect& r) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (auto [x, y] : {std::pair{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}}) {
    const auto p = m.map(x, y);
    if (!p) continue;
    x0 = std::min(x0, p->x);
    y0 = std::min(y0, p->y);
    x1 = std::max(x1, p->x);
    y1 = std::max(y1, p->y);
  }
  if (x1 < x0) return {};
  return {raster::to_pixel(std::round(x0)), raster::to_pixel(std::round(y0)), raster::to_pixel(std::round(x1)),
          raster::to_pixel(std::round(y1))};
}

void draw_object(DrawState st, const SceneObject& o, raster::DisplayList& list) {
  if (!o.active_in_hierarchy()) return;
  const Matrix3 m = object_to_target(st, o);
  Mask* mask = o.get_component<Mask>();
  if (mask && !mask->enabled()) mask = nullptr;
  // Geometry that is infinite or not a number draws nothing here (its children decide for themselves).
  const bool drawable = m.is_finite() && (!o.rect_transform() || finite(o.rect_transform()->rect()));
  for (const auto& comp : o.components()) {
    if (!drawable) break;
    if (comp->is_destroyed() || !comp->enabled()) continue;
    if (auto* img = dynamic_cast<Image*>(comp.get())) {
      if (!(mask && !mask->showMaskGraphic)) draw_image(st, o, *img, m, list);
    } else if (auto* raw = dynamic_cast<RawImage*>(comp.get())) {
      draw_raw_image(st, o, *raw, m, list);
    } else if (auto* text = dynamic_cast<Text*>(comp.get())) {
      draw_text(st, o, *text, m, list);
    } else {
      particles::DrawContext ctx = st.particles;
      ctx.clip = st.clip;
      if (st.mask_picture) {
        ctx.masks.push_back({st.mask_picture, st.target_to_mask});
        ctx.masks.insert(ctx.masks.end(), st.outer_masks.begin(), st.outer_masks.end());
      }
      particles::append_component_draws(*comp, ctx, list);
    }
  }
  // What this object's masks impose on its children; a mask of no drawable shape hides them.
  RectMask* rm = o.get_component<RectMask>();
  if (rm && !rm->enabled()) rm = nullptr;
  if (!drawable && (rm || mask) && o.rect_transform()) {
    st.clip = raster::RectI{};
    rm = nullptr;
    mask = nullptr;
  }
  if (rm && o.rect_transform()) {
    const raster::RectI b = bounding_pixels(m, o.rect_transform()->rect());
    st.clip = st.clip ? raster::intersect(*st.clip, b) : b;
  }
  if (mask && o.rect_transform()) {
    Image* img = o.get_component<Image>();
    std::shared_ptr<const raster::Texture> tex =
        img && img->sprite && img->sprite->texture ? raster_texture(*img->sprite->texture) : nullptr;
    const Rect r = o.rect_transform()->rect();
    const raster::RectI b = bounding_pixels(m, r);
    st.clip = st.clip ? raster::intersect(*st.clip, b) : b;
    if (tex) {
      // Target pixels to the mask picture's pixels, through the element's rectangle and sprite area
      // (a covering picture's crop, so the mask has the shape the image shows).
      raster::RectF uv = sprite_uv(*img->sprite);
      if (img->pictureFit == PictureFit::Cover) uv = fit_picture(*img, m, top_down_rect(r), uv).uv;
      const raster::Surface& pic = tex->levels[0];
      const auto inv = m.inverse();
      if (inv) {
        const Matrix3 local_to_norm = Matrix3::scale(1.0 / r.width, -1.0 / r.height) * Matrix3::translate(-r.x, -(r.y + r.height));
        const Matrix3 norm_to_pixels = Matrix3::scale(pic.width(), pic.height()) * Matrix3::translate(uv.x0, uv.y0) *
                                       Matrix3::scale(uv.x1 - uv.x0, uv.y1 - uv.y0);
        // Every mask up the tree keeps clipping.
        if (st.mask_picture) st.outer_masks.insert(st.outer_masks.begin(), {st.mask_picture, st.target_to_mask});
        st.target_to_mask = norm_to_pixels * local_to_norm * *inv;
        st.mask_picture = std::shared_ptr<const raster::Surface>(tex, &tex->levels[0]);
      }
    }
  }
  for (const auto& child : o.children()) draw_object(st, *child, list);
}

// The buttons below `o` in tree order, with their rectangles in target pixels (bounding boxes of the
// transformed rectangles, clipped by the rectangle masks around them).
void collect_buttons(const DrawState& st, const SceneObject& o, std::optional<raster::RectI> clip,
                     std::vector<ButtonArea>& out, int depth) {
  // Scene data bounds its nesting, but a tap must not trust that.
  if (depth > 1024 || !o.active_in_hierarchy()) return;
  const Matrix3 m = object_to_target(st, o);
  const RectTransform* rt = o.rect_transform();
  if (rt) {
    if (auto* b = o.get_component<Button>(); b && b->enabled() && b->interactable) {
      raster::RectI r = bounding_pixels(m, rt->rect());
      if (clip) r = raster::intersect(r, *clip);
      // A button that masks cut away completely is left out. Its own object's mask is applied only
      // after this, for the children.
      if (r.x1 > r.x0 && r.y1 > r.y0) out.push_back({b, r});
    }
    // Picture masks count by their rectangle here, so a button under a transparent part of a mask
    // picture is still listed.
    if ((o.get_component<RectMask>() && o.get_component<RectMask>()->enabled()) ||
        (o.get_component<Mask>() && o.get_component<Mask>()->enabled())) {
      const raster::RectI b = bounding_pixels(m, rt->rect());
      clip = clip ? raster::intersect(*clip, b) : b;
    }
  }
  // Parents are listed before their children and siblings in order, which gives the drawing order.
  for (const auto& child : o.children()) collect_buttons(st, *child, clip, out, depth + 1);
}

// The laid-out texts below `o` in tree order, as draw_object would draw them.
void collect_texts(const DrawState& st, const SceneObject& o, std::vector<TextBox>& out, int depth) {
  if (depth > 1024 || !o.active_in_hierarchy()) return;
  const Matrix3 m = object_to_target(st, o);
  const RectTransform* rt = o.rect_transform();
  if (rt && m.is_finite() && finite(rt->rect()))
    for (Text* t : o.get_components<Text>()) {
      if (t->is_destroyed() || !t->enabled()) continue;
      float k = 0;
      const std::shared_ptr<const raster::TextLayout> l = text_layout(o, *t, m, k);
      if (!l || l->lines.empty()) continue;
      const Rect r = rt->rect();
      const raster::FontMetrics fm = fonts_for(t->font.get()).face(0).metrics(l->size_px);
      float x0 = 1e30f, x1 = -1e30f;
      for (const raster::TextLine& line : l->lines) {
        x0 = std::min(x0, line.left);
        x1 = std::max(x1, line.left + line.width);
      }
      const float y0 = l->lines.front().baseline - fm.ascender, y1 = l->lines.back().baseline + fm.descender;
      // Box pixels to local units (y up), then to the target.
      auto to_target = [&](float px, float py) { return m.map(r.x + px / k, r.y + r.height - py / k); };
      TextBox box;
      box.object = o.path();
      box.text = t->text;
      box.size_px = l->size_px;
      box.lines = static_cast<int>(l->lines.size());
      box.ellipsized = l->ellipsis_at >= 0;
      bool mapped = true;
      auto extend = [&mapped](raster::RectF& b, bool first, std::optional<raster::Point> p) {
        if (!p) {
          mapped = false;
          return;
        }
        if (first) b = {p->x, p->y, p->x, p->y};
        b = {std::min(b.x0, p->x), std::min(b.y0, p->y), std::max(b.x1, p->x), std::max(b.y1, p->y)};
      };
      const std::pair<float, float> ink[] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
      const std::pair<float, float> whole[] = {{0, 0}, {r.width * k, 0}, {0, r.height * k}, {r.width * k, r.height * k}};
      for (int i = 0; i < 4; ++i) {
        extend(box.lines_box, i == 0, to_target(ink[i].first, ink[i].second));
        extend(box.rect, i == 0, to_target(whole[i].first, whole[i].second));
      }
      if (mapped) out.push_back(std::move(box));
    }
  for (const auto& child : o.children()) collect_texts(st, *child, out, depth + 1);
}

DrawState canvas_state(Canvas& canvas, int width, int height) {
  SceneObject& root = canvas.object();
  RectTransform* rt = root.rect_transform();
  if (!rt) rt = &root.make_rect_transform();
  const float s = canvas_scale(canvas, width, height);
  rt->set_root_size({width / s, height / s});
  const Rect r = rt->rect();
  DrawState st;
  st.scale = s;
  st.target = {0, 0, width, height};
  st.canvas_world_inverse = root.transform().world_matrix().inverse();
  st.canvas_to_target = Matrix3::scale(s, -s) * Matrix3::translate(-r.x, -(r.y + r.height));
  return st;
}

}  // namespace

void canvas_buttons(Canvas& canvas, int width, int height, std::vector<ButtonArea>& out) {
  if (!canvas.object().active_in_hierarchy() || width <= 0 || height <= 0) return;
  collect_buttons(canvas_state(canvas, width, height), canvas.object(), std::nullopt, out, 0);
}

void canvas_texts(Canvas& canvas, int width, int height, std::vector<TextBox>& out) {
  if (!canvas.object().active_in_hierarchy() || width <= 0 || height <= 0) return;
  collect_texts(canvas_state(canvas, width, height), canvas.object(), out, 0);
}

float canvas_scale(const Canvas& canvas, int width, int height) {
  const float rx = canvas.referenceResolution.x > 0 ? width / canvas.referenceResolution.x : 1;
  const float ry = canvas.referenceResolution.y > 0 ? height / canvas.referenceResolution.y : 1;
  // The lower bound keeps the divisions by the scale in canvas_state away from zero. A reference
  // axis that is not positive counts as a ratio of 1.
  return std::max(1e-6f, std::min(rx, ry));
}

void draw_canvas(Canvas& canvas, int width, int height, raster::DisplayList& list) {
  SceneObject& root = canvas.object();
  if (!root.active_in_hierarchy() || width <= 0 || height <= 0) return;
  DrawState st = canvas_state(canvas, width, height);
  // Needs the finished matrices, so it follows canvas_state.
  st.particles = particles::canvas_context(st.canvas_to_target, st.canvas_world_inverse, width, height);
  draw_object(st, root, list);
}

}  // namespace kestrava::render
