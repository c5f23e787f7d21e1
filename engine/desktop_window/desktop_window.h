#pragma once
// A window on the machine's display that shows frames of a fixed size scaled to fit, and hands back
// what the user did: keys, pointer presses (in frame pixels) and the request to close. Main thread
// only; one window at a time.
//
//   auto opened = DesktopWindow::open({"Card", 720, 1280, 0});
//   if (!opened) { std::cerr << opened.error << "\n"; return 1; }
//   for (WindowEvent e : window.poll()) ...;
//   window.show(frame);
#include <memory>
#include <string>
#include <vector>

#include "engine/archive/result.h"
#include "engine/raster/surface.h"

namespace kestrava::desktop {

struct WindowOptions {
  std::string title;
  int frame_width = 720, frame_height = 1280;
  // Window pixels per frame pixel; 0: as large as fits the display's usable area, at most 1.
  double scale = 0;
};

enum class Key { none, escape, space, r, e, b, s, n, other };

struct WindowEvent {
  enum class Kind { key, press, close } kind = Kind::close;
  Key key = Key::none;
  float x = 0, y = 0;  // presses: frame pixels from the top left
};

class DesktopWindow {
 public:
  // The window, or why there is none (no display, no video driver, a window the display refuses).
  static archive::Result<std::unique_ptr<DesktopWindow>> open(const WindowOptions& options);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // What happened since the last call, in order.
  std::vector<WindowEvent> poll();
  // Shows a frame of the window's frame size (premultiplied RGBA8, shown over black).
  void show(const raster::Surface& frame);
  void set_title(const std::string& title);

  double scale() const { return scale_; }
  int width() const { return width_; }    // window pixels
  int height() const { return height_; }
  std::string video_driver() const { return driver_; }

 private:
  DesktopWindow() = default;
  struct Sdl;
  std::unique_ptr<Sdl> sdl_;
  double scale_ = 1;
  int width_ = 0, height_ = 0;
  int frame_width_ = 0, frame_height_ = 0;
  std::string driver_;
};

// The scale at which a frame fits an area (leaving room for the window's frame), at most 1.
double fitting_scale(int frame_width, int frame_height, int area_width, int area_height);

}  // namespace kestrava::desktop
