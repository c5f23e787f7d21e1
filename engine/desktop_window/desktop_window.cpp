/*
 * Shows finished frames of one fixed size in an SDL window and reports the user's input as a short
 * list of events. open() builds the window, renderer and texture in that order and hands out an
 * object only when all three exist, so the other methods use them unchecked. Each frame goes
 * through show() into the texture, which the renderer scales to the window, while poll() returns
 * presses in the same frame pixels.
 */
#include "engine/desktop_window/desktop_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kestrava::desktop {

// Owns the SDL handles and frees them in reverse order of creation. Handles not yet made are null,
// so open() can return at any step and only what exists is freed.
struct DesktopWindow::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Sdl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // The video subsystem stays up until the process ends: quitting it unloads the display
    // libraries SDL opened, whose caches (kept for the life of a process) then show up as leaks
    // of unknown code in sanitizer builds. A later window starts it again at no cost.
  }
};

// The largest scale at which the frame fits the area, never enlarging it. A 1920x1080 frame in a
// 1920x1040 area has 1904x976 left after the margins; the ratios are 0.992 and 0.904, so the
// height decides and the result is 0.904. The 0.1 floor wins over fitting in a very small area.
double fitting_scale(int frame_width, int frame_height, int area_width, int area_height) {
  if (frame_width <= 0 || frame_height <= 0 || area_width <= 0 || area_height <= 0) return 1;
  // Room for the window's title bar and borders that the window manager adds.
  const double w = std::max(1, area_width - 16), h = std::max(1, area_height - 64);
  return std::clamp(std::min(w / frame_width, h / frame_height), 0.1, 1.0);
}

archive::Result<std::unique_ptr<DesktopWindow>> DesktopWindow::open(const WindowOptions& options) {
  using R = archive::Result<std::unique_ptr<DesktopWindow>>;
  if (options.frame_width <= 0 || options.frame_height <= 0 || options.frame_width > 16384 || options.frame_height > 16384)
    return R::failure("the frame size is outside 1..16384");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return R::failure(std::string("no display to open a window on (") + SDL_GetError() + ")");
  std::unique_ptr<DesktopWindow> w(new DesktopWindow());
  w->sdl_ = std::make_unique<Sdl>();
  if (const char* d = SDL_GetCurrentVideoDriver()) w->driver_ = d;
  // SDL falls back to drawing nowhere when no display answers; only an explicit choice may do that.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((w->driver_ == "offscreen" || w->driver_ == "dummy") && !(asked && w->driver_ == asked))
    return R::failure("no display to open a window on (no X11 or Wayland display answered; SDL fell back to its " +
                      w->driver_ + " driver)");
  double scale = options.scale;
  // Zero, negative and NaN scales all land here and mean "choose one that fits"; if the display's
  // bounds cannot be read, the frame keeps its own size.
  if (!(scale > 0)) {
    SDL_Rect area{};
    scale = SDL_GetDisplayUsableBounds(0, &area) == 0 ? fitting_scale(options.frame_width, options.frame_height, area.w, area.h) : 1;
  }
  w->scale_ = scale;
  w->frame_width_ = options.frame_width;
  w->frame_height_ = options.frame_height;
  // Rounding can reach 0 for a tiny frame (3 pixels at 0.1 give 0.3), hence the minimum of 1.
  w->width_ = std::max(1, static_cast<int>(std::lround(options.frame_width * scale)));
  w->height_ = std::max(1, static_cast<int>(std::lround(options.frame_height * scale)));
  // SDL reads this hint when a texture is created, so it has to be set before the texture below.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  w->sdl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w->width_,
                                     w->height_, SDL_WINDOW_SHOWN);
  if (!w->sdl_->window) return R::failure(std::string("the display refused the window: ") + SDL_GetError());
  w->sdl_->renderer = SDL_CreateRenderer(w->sdl_->window, -1, 0);
  if (!w->sdl_->renderer) w->sdl_->renderer = SDL_CreateRenderer(w->sdl_->window, -1, SDL_RENDERER_SOFTWARE);
  if (!w->sdl_->renderer) return R::failure(std::string("no renderer for the window: ") + SDL_GetError());
  // Pointer positions then arrive in frame pixels, whatever the window's size.
  SDL_RenderSetLogicalSize(w->sdl_->renderer, options.frame_width, options.frame_height);
  // RGBA32 means the bytes R, G, B, A in memory on any endianness, so show() can upload rgba8
  // pixels without converting them.
  w->sdl_->texture = SDL_CreateTexture(w->sdl_->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                       options.frame_width, options.frame_height);
  if (!w->sdl_->texture) return R::failure(std::string("no texture for the window: ") + SDL_GetError());
  // The frame's alpha is ignored: its pixels replace the cleared background instead of blending
  // with it.
  SDL_SetTextureBlendMode(w->sdl_->texture, SDL_BLENDMODE_NONE);
  // Gives the window a black picture until the first frame. The colour stays set, so the clear in
  // show() also paints black wherever the frame does not reach.
  SDL_SetRenderDrawColor(w->sdl_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->sdl_->renderer);
  SDL_RenderPresent(w->sdl_->renderer);
  return R(std::move(w));
}

// Defined below Sdl because deleting it through the unique_ptr needs the complete type.
DesktopWindow::~DesktopWindow() = default;

namespace {
// Maps by keycode, so by the letter in the user's layout and not by the key's position. Unlisted
// keys are still reported, as Key::other.
Key key_of(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_SPACE: return Key::space;
    case SDLK_r: return Key::r;
    case SDLK_e: return Key::e;
    case SDLK_b: return Key::b;
    case SDLK_s: return Key::s;
    case SDLK_n: return Key::n;
    default: return Key::other;
  }
}
}  // namespace

std::vector<WindowEvent> DesktopWindow::poll() {
  std::vector<WindowEvent> out;
  SDL_Event e;
  // Bounded per call: a flood of events cannot keep the frame from coming.
  for (int n = 0; n < 1024 && SDL_PollEvent(&e); ++n) {
    switch (e.type) {
      case SDL_QUIT: out.push_back({WindowEvent::Kind::close}); break;
      case SDL_WINDOWEVENT:
        // SDL also sends SDL_QUIT when the last window closes, so one click can yield two close
        // events.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.push_back({WindowEvent::Kind::close});
        break;
      case SDL_KEYDOWN:
        // A key held down counts once; its automatic repeats are dropped.
        if (!e.key.repeat) out.push_back({WindowEvent::Kind::key, key_of(e.key.keysym.sym)});
        break;
      case SDL_MOUSEBUTTONDOWN:
        // A click beside the scaled picture can map outside the frame and is dropped. The added
        // half puts a press at its pixel's centre: pixel 10 gives 10.5.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.x >= 0 && e.button.y >= 0 && e.button.x < frame_width_ &&
            e.button.y < frame_height_)
          out.push_back({WindowEvent::Kind::press, Key::none, static_cast<float>(e.button.x) + 0.5f,
                         static_cast<float>(e.button.y) + 0.5f});
        break;
      default: break;
    }
  }
  return out;
}

void DesktopWindow::show(const raster::Surface& frame) {
  // A frame of another format or size is ignored and the previous picture stays. The upload below
  // relies on this check, as it reads frame_width_ x 4 bytes a row for the texture's full height.
  if (frame.format() != raster::PixelFormat::rgba8 || frame.width() != frame_width_ || frame.height() != frame_height_)
    return;
  SDL_UpdateTexture(sdl_->texture, nullptr, frame.pixels().data(), frame_width_ * 4);
  SDL_RenderClear(sdl_->renderer);
  SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, nullptr);
  SDL_RenderPresent(sdl_->renderer);
}

void DesktopWindow::set_title(const std::string& title) { SDL_SetWindowTitle(sdl_->window, title.c_str()); }

}  // namespace kestrava::desktop
