#include "engine/render/render_images.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/log.h"

namespace kestrava::render {

std::shared_ptr<const raster::Texture> raster_texture(Texture& t) {
  if (auto held = std::static_pointer_cast<const raster::Texture>(t.renderer_data)) return held;
  if (t.reload && t.rgba.empty()) {
    // A photo let go while it was not drawn: its first size again.
    Texture pixels;
    if (!t.reload(0, pixels) || pixels.width <= 0 || pixels.height <= 0) {
      t.reload = nullptr;  // the file is gone or changed: not read again at every draw
      return nullptr;
    }
    pixels.readable = false;
    auto made = raster_texture(pixels);
    t.renderer_data = std::const_pointer_cast<raster::Texture>(made);
    return made;
  }
  if (t.width <= 0 || t.height <= 0 ||
      t.rgba.size() < static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4)
    return nullptr;
  raster::Surface s(t.width, t.height);
  const std::uint8_t* p = t.rgba.data();
  for (int y = 0; y < t.height; ++y) {
    raster::Pixel* row = s.row(y);
    for (int x = 0; x < t.width; ++x, p += 4) {
      const std::uint32_t a = p[3];
      row[x] = raster::pack(raster::mul255(p[0], a), raster::mul255(p[1], a), raster::mul255(p[2], a), a);
    }
  }
  auto made = std::make_shared<raster::Texture>(raster::make_texture(std::move(s)));
  t.renderer_data = made;
  // An unreadable texture is kept in one form only: the straight copy goes once the premultiplied
  // levels exist.
  if (!t.readable) std::vector<std::uint8_t>().swap(t.rgba);
  return made;
}

namespace {

// Headroom over the drawn size when reloading, so a pulse or a slow zoom does not reload every frame.
constexpr float kReloadMargin = 1.25f;
// A picture drawn smaller than it is held for this many frames (or not drawn) is held smaller again.
constexpr int kIdleFrames = 45;

int shorter(const raster::Texture& t) { return std::min(t.width(), t.height()); }

// A reloadable picture followed since its first draw. `alive` expires with the texture's reload
// function, so a texture that is gone is never touched.
struct Followed {
  std::weak_ptr<void> alive;
  int first_side = 0;   // the shorter side it was first drawn with (as loaded)
  int drawn_max = 0;    // the largest shorter side needed since the window began
  int idle_frames = 0;  // frames in a row it was held at least twice as large as needed
};

std::mutex g_followed_mutex;
std::unordered_map<Texture*, Followed>& followed() {
  static std::unordered_map<Texture*, Followed> map;
  return map;
}

// Loads the texture's pixels again with `side` on the shorter side; false when it cannot.
bool reload_at(Texture& t, int side) {
  Texture pixels;
  if (!t.reload || !t.reload(side, pixels) || pixels.width <= 0 || pixels.height <= 0) return false;
  pixels.readable = false;
  auto made = raster_texture(pixels);
  if (!made) return false;
  t.renderer_data = std::const_pointer_cast<raster::Texture>(made);
  return true;
}

}  // namespace

std::shared_ptr<const raster::Texture> raster_texture_drawn(Texture& t, float drawn_side) {
  std::shared_ptr<const raster::Texture> held = raster_texture(t);
  if (!t.reload || !held || !(drawn_side > 0)) return held;
  const int full = std::min(t.width, t.height);
  // Clamped while a float: a huge or infinite drawn size asks for the full picture.
  const int needed = drawn_side >= static_cast<float>(full) ? full : static_cast<int>(std::ceil(drawn_side));
  {
    const std::lock_guard lock(g_followed_mutex);
    Followed& f = followed()[&t];
    if (f.alive.expired()) {
      // Followed from now on: its reload function carries the token that says it still exists.
      auto token = std::make_shared<char>();
      t.reload = [inner = std::move(t.reload), token](int side, Texture& out) { return inner(side, out); };
      f = Followed{token, shorter(*held), 0, 0};
    }
    f.drawn_max = std::max(f.drawn_max, needed);
  }
  if (shorter(*held) >= needed) return held;
  const int wanted = static_cast<int>(std::ceil(std::min(static_cast<float>(full), static_cast<float>(needed) * kReloadMargin)));
  if (!reload_at(t, wanted) || shorter(*std::static_pointer_cast<const raster::Texture>(t.renderer_data)) <= shorter(*held)) {
    // The file is gone or changed: the picture keeps what it holds, and is not read every frame.
    t.reload = nullptr;
    return held;
  }
  return std::static_pointer_cast<const raster::Texture>(t.renderer_data);
}

void shrink_idle_pictures() {
  const std::lock_guard lock(g_followed_mutex);
  auto& map = followed();
  for (auto it = map.begin(); it != map.end();) {
    if (it->second.alive.expired()) {
      it = map.erase(it);
      continue;
    }
    Texture& t = *it->first;
    Followed& f = it->second;
    const auto held = std::static_pointer_cast<const raster::Texture>(t.renderer_data);
    // Not drawn: let go until drawn again. Drawn smaller: held back to what the last frames
    // needed, never below its first size.
    const int keep = std::max(f.drawn_max, f.first_side);
    if (!held || (f.drawn_max > 0 && shorter(*held) < 2 * keep)) {
      f.idle_frames = 0;
      f.drawn_max = 0;
    } else if (++f.idle_frames >= kIdleFrames) {
      if (f.drawn_max == 0)
        t.renderer_data.reset();
      else
        reload_at(t, keep);
      f.idle_frames = 0;
      f.drawn_max = 0;
    }
    ++it;
  }
}

namespace {
raster::PixelFormat format_of(RenderTextureFormat f) {
  return f == RenderTextureFormat::ARGBHalf ? raster::PixelFormat::rgba_half : raster::PixelFormat::rgba8;
}

// Accepting unorm16 as storage for ARGBHalf keeps shared_surface_of from replacing, and so losing,
// an image held that way.
bool stored_as(const raster::Surface& s, RenderTextureFormat f) {
  return s.format() == format_of(f) ||
         (f == RenderTextureFormat::ARGBHalf && s.format() == raster::PixelFormat::rgba_unorm16);
}
}  // namespace

std::shared_ptr<raster::Surface> shared_surface_of(RenderTexture& t) {
  auto s = std::static_pointer_cast<raster::Surface>(t.renderer_data);
  // A mismatch swaps in a new surface without carrying the pixels over.
  if (!s || s->width() != t.width || s->height() != t.height || !stored_as(*s, t.format)) {
    s = std::make_shared<raster::Surface>(std::max(0, t.width), std::max(0, t.height), format_of(t.format));
    t.renderer_data = s;
  }
  return s;
}

namespace {
struct PoolEntry {
  AssetRef<RenderTexture> texture;
  bool taken = false;
  // Taken since its last use and not yet cleared: cleared when first read, never when a pass
  // writes it whole first.
  bool clear_pending = false;
};
std::vector<PoolEntry>& pool() {
  static std::vector<PoolEntry> p;
  return p;
}
// The result points into the pool's vector, so it must not be held across get_temporary or
// reclaim_temporaries. Null means the texture owes no clear.
PoolEntry* pending_clear(const RenderTexture& t) {
  for (PoolEntry& e : pool())
    if (e.clear_pending && e.texture.get() == &t) return &e;
  return nullptr;
}
}  // namespace

raster::Surface& stored_surface_of(RenderTexture& t) {
  raster::Surface& s = *shared_surface_of(t);
  // Dropping the flag makes the clear happen once; a later read keeps what was drawn since.
  if (PoolEntry* e = pending_clear(t)) {
    e->clear_pending = false;
    s.clear_transparent();
  }
  return s;
}

raster::Surface& surface_of(RenderTexture& t) {
  raster::Surface& s = stored_surface_of(t);
  if (s.format() != format_of(t.format)) s.convert_16bit(format_of(t.format));
  return s;
}

// The previous user's pixels stay in place, so a caller that skipped a pixel would show them.
raster::Surface& surface_to_overwrite(RenderTexture& t) {
  if (PoolEntry* e = pending_clear(t)) e->clear_pending = false;
  return *shared_surface_of(t);
}

// ---- The pool of temporary targets ----------------------------------------------------------------

namespace {
// With both sides at 16384, four channels per pixel come to 2^30 values, which still fits an int.
void check_size(int w, int h) {
  if (w < 1 || h < 1 || w > 16384 || h > 16384)
    throw std::invalid_argument("render texture size " + std::to_string(w) + " x " + std::to_string(h) +
                                " is outside 1..16384");
}
}  // namespace

// No entry is taken any more when the pool is trimmed: of 20 entries the first 4, the oldest, go
// and 16 stay.
void reclaim_temporaries() {
  int left = 0;
  for (PoolEntry& e : pool())
    if (e.taken) {
      e.taken = false;
      ++left;
    }
  if (left > 0) engine_log::write(std::to_string(left) + " temporary render targets were not returned this frame");
  // Keep the pool small: targets untaken for a frame beyond a few are dropped.
  if (pool().size() > 16) pool().erase(pool().begin(), pool().begin() + static_cast<std::ptrdiff_t>(pool().size() - 16));
}

}  // namespace kestrava::render

namespace kestrava::rendering {

AssetRef<RenderTexture> create_render_texture(int width, int height, int depth, RenderTextureFormat format) {
  render::check_size(width, height);
  auto t = std::make_shared<RenderTexture>();
  t->name = "RenderTexture";
  t->path = "runtime:render_texture";
  t->width = width;
  t->height = height;
  t->depth = depth;
  t->format = format;
  render::shared_surface_of(*t);
  return t;
}

// Depth is not part of the match; a reused target just takes the new value.
AssetRef<RenderTexture> get_temporary(int width, int height, int depth, RenderTextureFormat format) {
  render::check_size(width, height);
  for (render::PoolEntry& e : render::pool())
    if (!e.taken && e.texture->width == width && e.texture->height == height && e.texture->format == format) {
      e.taken = true;
      e.texture->depth = depth;
      e.clear_pending = true;
      return e.texture;
    }
  auto t = create_render_texture(width, height, depth, format);
  t->name = "TempBuffer";
  render::pool().push_back({t, true});
  return t;
}

// The target stays in the pool and the next matching get_temporary may hand it out, so the caller
// must stop using it. A texture that is not in the pool is ignored.
void release_temporary(const AssetRef<RenderTexture>& texture) {
  for (render::PoolEntry& e : render::pool())
    if (e.texture == texture) e.taken = false;
}

int temporaries_in_use() {
  return static_cast<int>(std::count_if(render::pool().begin(), render::pool().end(), [](auto& e) { return e.taken; }));
}

bool supports_image_effects() { return true; }
bool supports_render_texture_format(RenderTextureFormat) { return true; }

}  // namespace kestrava::rendering
