#include "engine/render/renderer.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "common/log.h"
#include "engine/particles/particle_draws.h"
#include "engine/raster/clamp_cast.h"
#include "engine/raster/display_list.h"
#include "engine/raster/layer_cache.h"
#include "engine/raster/png_io.h"
#include "engine/raster/text_layout.h"
#include "engine/render/canvas_drawing.h"
#include "engine/render/kernel_shader.h"
#include "engine/render/render_images.h"
#include "engine/render/text_fonts.h"
#include "engine/scene/world.h"
#include "platform/rendering.h"
#include "platform/ui.h"

namespace kestrava::render {

namespace {

struct ScreenState {
  AssetRef<RenderTexture> screen;  // the screen as a render target
  int width = 720, height = 1280;
  std::map<int, std::pair<const Camera*, std::function<void(const rendering::FrameView&)>>> listeners;
  int next_listener = 1;
  raster::DisplayList gui;
  std::vector<std::pair<float, float>> presses;  // handled by the next GUI pass, then dropped
  std::vector<int> hooks;
  raster::ThreadPool* pool = nullptr;  // the engine's, while the renderer is installed
  std::function<void(const raster::DisplayList&, const raster::Surface&)> observer;
  bool screen_seen = true;
  // Each camera's kept bottom layer, while the camera draws every pass.
  struct KeptLayer {
    raster::LayerCache cache;
    std::uint64_t pass = 0;
  };
  std::map<const Camera*, KeptLayer> layers;
  bool keep_layers = true;
  std::uint64_t passes = 0;
};

ScreenState& state() {
  static ScreenState s;
  return s;
}

// set_screen_size only stores numbers; the texture is remade here on the next use, and the old
// picture is not carried over.
RenderTexture& screen_texture() {
  ScreenState& s = state();
  if (!s.screen || s.screen->width != s.width || s.screen->height != s.height) {
    s.screen = rendering::create_render_texture(s.width, s.height);
    s.screen->name = "Screen";
  }
  return *s.screen;
}

// The view borrows the surface's memory, so it lasts only as long as those pixels do. The stride
// assumes 4 bytes per pixel, hence rgba8 surfaces.
rendering::FrameView view_of(const raster::Surface& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.pixels().data()), s.width(), s.height(),
          static_cast<std::ptrdiff_t>(s.width()) * 4};
}

// Particle systems, lights and flares outside canvases, as the camera sees them: its orthographic
// view (orthographicSize half the target's height in scene units) centred on it. Objects under a
// canvas are the canvas's to draw; the walk keeps its own stack, so deep trees cannot overflow it.
void draw_world_particles(const Camera& cam, int width, int height, raster::DisplayList& list) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes,
  // before the division below.
  if (!(cam.orthographicSize > 0)) return;
  // Pixels per scene unit: a target 1280 high with orthographicSize 6.4 gives 1280 / 12.8 = 100.
  const double k = height / (2.0 * cam.orthographicSize);
  const Mat4 view = cam.transform().world_matrix().inverse();
  // Keeps the x and y rows of the view matrix and leaves out z, since the projection is flat.
  const raster::Matrix3 plane{{view.m[0], view.m[4], view.m[12], view.m[1], view.m[5], view.m[13], 0, 0, 1}};
  particles::DrawContext ctx;
  // Applied right to left: into camera space, scaled with y flipped because target rows run
  // downwards, then moved to the centre. On a 720 x 1280 target with k = 100, camera point (1, 2)
  // lands on pixel (460, 440).
  ctx.world_to_target = raster::Matrix3::translate(width * 0.5, height * 0.5) * raster::Matrix3::scale(k, -k) * plane;
  ctx.target_width = width;
  ctx.target_height = height;
  std::vector<const SceneObject*> stack;
  const std::vector<SceneObject*> roots = scenes::roots();
  // Pushed in reverse so that the first root is popped first; with the children pushed the same
  // way below, parents draw before children and siblings in order.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    const SceneObject* o = stack.back();
    stack.pop_back();
    // Skipping here also skips the whole subtree, because its children are never pushed.
    if (!o->active_in_hierarchy() || o->get_component<Canvas>()) continue;
    particles::append_object_draws(*o, ctx, list);
    for (auto c = o->children().rbegin(); c != o->children().rend(); ++c) stack.push_back(c->get());
  }
}

// The root canvases a camera draws, in the order it draws them (the last on top): those assigned to
// it, and those assigned to no camera when it renders to the screen; lower sorting orders first, then
// tree order. Nested canvases draw as part of their root canvas.
std::vector<Canvas*> canvases_drawn_by(const Camera& cam) {
  std::vector<Canvas*> canvases;
  for (Canvas* c : scenes::find_components<Canvas>()) {
    if (!c->enabled()) continue;
    bool nested = false;
    for (SceneObject* p = c->object().parent(); p && !nested; p = p->parent()) nested = p->get_component<Canvas>();
    if (nested) continue;
    const Camera* owner = c->worldCamera.get();
    if (owner ? owner == &cam : !cam.targetTexture) canvases.push_back(c);
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return canvases;
}

// Draws the camera's world particles, then its canvases, into target. Not `shown`, the display list
// is made (what drawing learns on the way stays: a text's layout, a photo's drawn size) but not drawn.
void draw_camera_view(const Camera& cam, raster::Surface& target, bool shown = true) {
  raster::DisplayList list;
  if (cam.clearFlags == CameraClear::SolidColor) {
    const Color c = cam.backgroundColor;
    list.clear({c.r, c.g, c.b, c.a});
  }
  const std::vector<Canvas*> canvases = canvases_drawn_by(cam);
  // The scene behind, the UI in front.
  draw_world_particles(cam, target.width(), target.height(), list);
  for (Canvas* c : canvases) draw_canvas(*c, target.width(), target.height(), list);
  if (!shown) return;
  if (state().observer) state().observer(list, target);
  if (!state().keep_layers) {
    list.execute(target, render_thread_pool());
    return;
  }
  ScreenState::KeptLayer& layer = state().layers[&cam];
  layer.pass = state().passes;
  layer.cache.execute(list, target, render_thread_pool());
}

bool has_listener(const Camera& cam) {
  for (const auto& [_, l] : state().listeners)
    if (l.first == &cam) return true;
  return false;
}

void render_camera(Camera& cam, bool shown) {
  RenderTexture& target = cam.targetTexture ? *cam.targetTexture : screen_texture();
  if (target.width <= 0 || target.height <= 0) return;
  if (!shown) {
    draw_camera_view(cam, surface_of(target), false);
    return;
  }
  std::vector<ImageEffectBase*> effects;
  for (auto* e : cam.object().get_components<ImageEffectBase>())
    if (e->enabled()) effects.push_back(e);
  if (effects.empty()) {
    draw_camera_view(cam, surface_of(target));
  } else {
    // The camera renders into a work image; each effect turns its source into its destination.
    auto source = rendering::get_temporary(target.width, target.height, 0, target.format);
    if (cam.clearFlags != CameraClear::SolidColor) raster::copy_surface(surface_of(target), surface_of(*source));
    draw_camera_view(cam, surface_of(*source));
    for (std::size_t i = 0; i < effects.size(); ++i) {
      const bool last = i + 1 == effects.size();
      AssetRef<RenderTexture> dest = last ? nullptr : rendering::get_temporary(target.width, target.height, 0, target.format);
      RenderTexture& d = last ? target : *dest;
      try {
        effects[i]->render_image_effect(*source, d);
      } catch (const std::exception& e) {
        engine_log::write(std::string("Image effect ") + effects[i]->class_name() + " failed: " + e.what());
        rendering::blit(*source, d);
      }
      rendering::release_temporary(source);
      source = dest;
    }
  }
  raster::Surface& out = surface_of(target);
  for (auto& [_, l] : state().listeners)
    if (l.first == &cam) {
      if (out.format() == raster::PixelFormat::rgba8) {
        l.second(view_of(out));
      } else {
        raster::Surface eight(out.width(), out.height());
        raster::copy_surface(out, eight);
        l.second(view_of(eight));
      }
    }
}

}  // namespace

void register_render_classes() {
  define_class<Camera>("Camera", [](auto& c) {
    c.field("orthographic", &Camera::orthographic);
    c.field("orthographicSize", &Camera::orthographicSize);
    c.field("depth", &Camera::depth);
    c.field("clearFlags", &Camera::clearFlags);
    c.field("backgroundColor", &Camera::backgroundColor);
    c.field("targetTexture", &Camera::targetTexture);
  });
  define_class<ImageEffectBase>("ImageEffectBase", [](auto& c) { c.field("isSupported", &ImageEffectBase::isSupported); });
  define_class<UIGradient>("UIGradient", [](auto& c) {
    c.field("gradientType", &UIGradient::gradientType);
    c.field("color1", &UIGradient::color1);
    c.field("color2", &UIGradient::color2);
    c.field("color3", &UIGradient::color3);
    c.field("color4", &UIGradient::color4);
    c.field("offset", &UIGradient::offset);
    c.field("offset2", &UIGradient::offset2);
    c.field("rotation", &UIGradient::rotation);
  });
  define_class<UIToneEffect>("UIToneEffect", [](auto& c) {
    c.field("toneMode", &UIToneEffect::toneMode);
    c.field("effectFactor", &UIToneEffect::effectFactor);
  });
  define_class<VisibleCharacterLimiter>("VisibleCharacterLimiter", [](auto& c) {
    c.field("visibleCharacterCount", &VisibleCharacterLimiter::visibleCharacterCount);
  });
}

namespace {
// The renderer's one step after the frame: what it drew with is let go once the frame is done.
void end_of_frame() {
  reclaim_temporaries();
  shrink_idle_pictures();
}
}  // namespace

void install_renderer(raster::ThreadPool& pool) {
  ScreenState& s = state();
  for (int h : s.hooks) engine::remove_hook(h);
  s.pool = &pool;
  s.hooks = {engine::add_hook(engine::Pass::Render, render_cameras), engine::add_hook(engine::Pass::Gui, draw_gui),
             engine::add_hook(engine::Pass::EndOfFrame, end_of_frame)};
}

void uninstall_renderer() {
  ScreenState& s = state();
  for (int h : s.hooks) engine::remove_hook(h);
  s.hooks.clear();
  s.pool = nullptr;
  s.listeners.clear();
  s.gui.reset();
  s.presses.clear();
  s.screen.reset();
  s.observer = nullptr;
  s.screen_seen = true;
  s.keep_layers = true;
  s.layers.clear();
  text_layouts().clear();
}

// True only if there are hooks and the frame loop still has each of them; one removed elsewhere
// makes this false.
bool renderer_installed() {
  const ScreenState& s = state();
  for (int h : s.hooks)
    if (!engine::hook_installed(h)) return false;
  return !s.hooks.empty();
}

raster::ThreadPool& render_thread_pool() {
  // Outside a started engine the renderer draws on the calling thread alone.
  static raster::ThreadPool calling_thread_only(1);
  raster::ThreadPool* pool = state().pool;
  return pool ? *pool : calling_thread_only;
}

void render_cameras() {
  ScreenState& s = state();
  ++s.passes;
  raster::Surface& screen = surface_of(screen_texture());
  std::vector<Camera*> cams;
  for (Camera* c : scenes::find_components<Camera>())
    if (c->enabled()) cams.push_back(c);
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  // The screen starts black unless the first camera drawing onto it clears it itself (its display
  // list then clears only what its pictures leave uncovered).
  const auto first = std::find_if(cams.begin(), cams.end(), [](Camera* c) { return !c->targetTexture; });
  const bool cleared_by_camera = first != cams.end() && (*first)->clearFlags == CameraClear::SolidColor && [&] {
    for (auto* e : (*first)->object().get_components<ImageEffectBase>())
      if (e->enabled()) return false;
    return true;
  }();
  if (!cleared_by_camera) screen.clear({0, 0, 0, 1});
  // Unseen, the screen cameras after the last one a listener takes frames from draw for nobody: their
  // lists are made, not drawn.
  std::size_t needed = cams.size();
  if (!state().screen_seen) {
    needed = 0;
    for (std::size_t i = 0; i < cams.size(); ++i)
      if (!cams[i]->targetTexture && has_listener(*cams[i])) needed = i + 1;
  }
  for (std::size_t i = 0; i < cams.size(); ++i) render_camera(*cams[i], cams[i]->targetTexture || i < needed);
  // A camera that did not draw (gone, disabled, unseen) lets its layer go.
  std::erase_if(s.layers, [&](const auto& l) { return l.second.pass != s.passes; });
}

void set_screen_seen(bool seen) { state().screen_seen = seen; }

void set_kept_layers(bool keep) {
  state().keep_layers = keep;
  if (!keep) state().layers.clear();
}

void draw_gui() {
  ScreenState& s = state();
  if (s.screen_seen) s.gui.execute(surface_of(screen_texture()), render_thread_pool());
  s.gui.reset();
  s.presses.clear();
}

void observe_display_lists(std::function<void(const raster::DisplayList&, const raster::Surface&)> observer) {
  state().observer = std::move(observer);
}

const raster::Surface& screen_surface() { return surface_of(screen_texture()); }

namespace {

// The cameras that draw to the screen, in the order they draw.
std::vector<Camera*> screen_cameras() {
  std::vector<Camera*> cams;
  for (Camera* c : scenes::find_components<Camera>())
    if (c->enabled() && !c->targetTexture) cams.push_back(c);
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return cams;
}

}  // namespace

Button* button_at(float x, float y) {
  const ScreenState& st = state();
  std::vector<ButtonArea> areas;
  for (Camera* cam : screen_cameras())
    for (Canvas* c : canvases_drawn_by(*cam)) canvas_buttons(*c, st.width, st.height, areas);
  for (auto it = areas.rbegin(); it != areas.rend(); ++it)
    if (x >= it->rect.x0 && x < it->rect.x1 && y >= it->rect.y0 && y < it->rect.y1) return it->button;
  return nullptr;
}

std::vector<TextBox> screen_texts() {
  const ScreenState& st = state();
  std::vector<TextBox> out;
  std::vector<Canvas*> seen;
  for (Camera* cam : screen_cameras())
    for (Canvas* c : canvases_drawn_by(*cam)) {
      // A canvas every screen camera draws is one layout on the screen.
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
      seen.push_back(c);
      canvas_texts(*c, st.width, st.height, out);
    }
  return out;
}

}  // namespace kestrava::render

namespace kestrava::rendering {

void blit(const RenderTexture& source, RenderTexture& destination) {
  // The source comes first so that a clear it still owes is done before it is read. When both
  // arguments are the same texture, the next call would otherwise cancel that clear.
  const raster::Surface& src = render::stored_surface_of(const_cast<RenderTexture&>(source));
  raster::Surface& dst = render::surface_to_overwrite(destination);
  if (&src == &dst) return;
  // Equal sizes need no resampling. The storage type is settled before the copy, because the old
  // pixels are about to be replaced anyway.
  if (src.width() == dst.width() && src.height() == dst.height()) {
    // A half-float target takes a unorm16 copy as it is: the blur kernels' images stay unconverted.
    if (src.format() == raster::PixelFormat::rgba_unorm16 && destination.format == RenderTextureFormat::ARGBHalf)
      dst.retype_16bit(src.format());
    else if (dst.format() == raster::PixelFormat::rgba_unorm16)
      dst.retype_16bit(raster::PixelFormat::rgba_half);
    raster::copy_surface(src, dst);
    return;
  }
  // Different sizes go through the first pass of the UI default shader. Without it, the loops at
  // the end pick texels by integer division: going from 4 columns to 2 they take columns 0 and 2.
  Material plain;
  plain.set_shader(find_shader(render::kUiDefaultShader));
  if (auto* k = dynamic_cast<const render::KernelShader*>(plain.shader().get()); k && !k->passes.empty()) {
    k->passes[0]({src, dst, plain});
    return;
  }
  // Without the shaders installed: nearest resampling.
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); ++x)
      dst.set(x, y, src.get(x * src.width() / dst.width(), y * src.height() / dst.height()));
}

// A negative pass runs all the passes in order, each from the same input into the same
// destination; the output of one is not fed to the next. A material without kernel passes gets the
// plain copy.
void blit(const RenderTexture& source, RenderTexture& destination, Material& material, int pass) {
  auto* k = dynamic_cast<const render::KernelShader*>(material.shader().get());
  if (!k || k->passes.empty()) {
    blit(source, destination);
    return;
  }
  // Kernels read every format; one that writes a half-float target in its own 16-bit form says so.
  const raster::Surface& src = render::stored_surface_of(const_cast<RenderTexture&>(source));
  // A shader that blends over the destination needs its old pixels valid, so it gets the cleared
  // and converted surface; the others spare that work.
  raster::Surface& dst = k->passes_overwrite ? render::surface_to_overwrite(destination) : render::surface_of(destination);
  if (k->passes_overwrite && dst.format() == raster::PixelFormat::rgba_unorm16) dst.retype_16bit(raster::PixelFormat::rgba_half);
  // A pass reading and writing one image works on a copy of it.
  std::unique_ptr<raster::Surface> copy;
  const raster::Surface* in = &src;
  if (&src == &dst) {
    copy = std::make_unique<raster::Surface>(src);
    in = copy.get();
  }
  if (pass >= static_cast<int>(k->passes.size())) {
    engine_log::write("Shader " + k->name + " has no pass " + std::to_string(pass) + "; copied plainly");
    blit(source, destination);
    return;
  }
  if (pass >= 0) {
    k->passes[pass]({*in, dst, material});
    return;
  }
  for (const auto& p : k->passes) p({*in, dst, material});
}

// A null shader fails the cast too and counts as unsupported.
bool is_shader_supported(const Shader* shader) {
  return dynamic_cast<const render::KernelShader*>(shader) != nullptr;
}

// The bounds match those of create_render_texture, so a size accepted here cannot make it throw
// when the screen is remade.
void set_screen_size(int width, int height) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384)
    throw std::invalid_argument("screen size " + std::to_string(width) + " x " + std::to_string(height) +
                                " is outside 1..16384");
  render::state().width = width;
  render::state().height = height;
}
int screen_width() { return render::state().width; }
int screen_height() { return render::state().height; }

// Shows the live screen, not a copy: later drawing changes the pixels under the view, and a new
// screen size replaces them.
FrameView last_frame() { return render::view_of(render::surface_of(render::screen_texture())); }

void snapshot(const std::filesystem::path& png_path) { raster::write_png(render::screen_surface(), png_path); }

// The camera is known by its address alone, so remove the listener before the camera goes away, or
// a new camera at that address would trigger it.
int add_camera_listener(const Camera& camera, std::function<void(const FrameView&)> listener) {
  const int h = render::state().next_listener++;
  render::state().listeners[h] = {&camera, std::move(listener)};
  return h;
}
void remove_camera_listener(int handle) { render::state().listeners.erase(handle); }

}  // namespace kestrava::rendering

namespace kestrava::gui {

namespace {
raster::TextStyle style_of(const GuiStyle& s) {
  raster::TextStyle t;
  t.size_px = static_cast<float>(std::max(1, s.fontSize));
  // The alignment counts row by row through a 3 x 3 grid: value 5 gives column 5 % 3 = 2 and row 5
  // / 3 = 1.
  const int a = static_cast<int>(s.alignment);
  t.horizontal = static_cast<raster::HorizontalAlign>(a % 3);
  t.vertical = static_cast<raster::VerticalAlign>(a / 3);
  return t;
}
}  // namespace

void label(const GuiRect& r, const std::string& text, const GuiStyle& style) {
  raster::FontCollection& fonts = render::fonts_for(nullptr);
  raster::GlyphCommand g;
  const auto laid = render::text_layouts().get(fonts, text, style_of(style), r.width, r.height);
  if (laid.first_shortening) engine_log::write("A GUI label is longer than a text may be laid out; the rest is not shown");
  g.run = raster::make_glyph_run(fonts, *laid.layout, {r.x, r.y}, -1,
                                 raster::RectI{0, 0, render::state().width, render::state().height});
  g.how.color = {style.textColor.r, style.textColor.g, style.textColor.b, style.textColor.a};
  g.how.clip = raster::RectI{raster::to_pixel(r.x), raster::to_pixel(r.y), raster::to_pixel(r.x + r.width),
                             raster::to_pixel(r.y + r.height)};
  render::state().gui.add(std::move(g));
}

// The box is recorded before its label so that the text lies on top. The return value answers for
// presses already waiting, not for one still to come.
bool button(const GuiRect& r, const std::string& text, const GuiStyle& style) {
  raster::QuadCommand box;
  box.draw.rect = {r.x, r.y, r.x + r.width, r.y + r.height};
  box.draw.tint = {0.25f, 0.25f, 0.25f, 0.85f};
  render::state().gui.add(std::move(box));
  label(r, text, style);
  auto& presses = render::state().presses;
  for (auto it = presses.begin(); it != presses.end(); ++it)
    if (it->first >= r.x && it->first < r.x + r.width && it->second >= r.y && it->second < r.y + r.height) {
      // Taking the press out keeps an overlapping button asked later from firing on it too. Each
      // call uses up at most one.
      presses.erase(it);
      return true;
    }
  return false;
}

void press_pointer(float x, float y) { render::state().presses.emplace_back(x, y); }

}  // namespace kestrava::gui
