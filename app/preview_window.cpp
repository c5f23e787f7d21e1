// `kestrava preview`: the window: its frames, title and overlay, and what keys and clicks do.
#include "app/preview_run.h"

namespace kestrava::app::preview {

void PreviewRun::on_key(desktop::Key key) {
  using desktop::Key;
  // While an export runs only Escape gets through; any other key would act on the scene the export
  // is stepping.
  if (export_.running() && key != Key::escape) {
    notice("exporting: keys wait until the video is made (Esc quits)");
    return;
  }
  switch (key) {
    case Key::escape: quit_ = true; break;
    case Key::space: toggle_pause(); break;
    case Key::r: replay(); break;
    case Key::e: start_export(); break;
    case Key::b:
      overlay_on_ = !overlay_on_;
      say(std::string("beat overlay ") + (overlay_on_ ? "on" : "off (" + std::to_string(overlay_.beats_seen()) + " beats seen)"));
      break;
    case Key::n:
      // Does nothing with the overlay off, as the choice would not be visible.
      if (overlay_on_) say("synchronizer: " + overlay_.choose_next());
      break;
    case Key::s: snapshot(); break;
    default: break;
  }
}

void PreviewRun::replay() {
  // Resuming first restores the time scale and the sound, so the new instance does not start
  // frozen and paused_ stays true to the state.
  if (paused_) toggle_pause();
  ThemePrepare* prepare = ThemePrepare::instance.get();
  SceneObject* before = prepare ? prepare->DownloadPreview.get() : nullptr;
  send(call_prepare("replayTheme"));
  overlay_.reset();
  // Looked up again because the call may have replaced the instance. `before` is only compared,
  // not followed, since the object it points to may be gone by now.
  prepare = ThemePrepare::instance.get();
  SceneObject* after = prepare ? prepare->DownloadPreview.get() : nullptr;
  say(after && after != before ? "replayed: a new preview instance plays" : "replayed, but no new preview instance stands");
}

void PreviewRun::toggle_pause() {
  if (!paused_) {
    // The theme may run at a scale of its own: at 0.5, pausing stores 0.5 and sets 0, and resuming
    // brings back 0.5 rather than 1.
    scale_before_pause_ = time::scale();
    time::set_scale(0);
    send(call_prepare("pauseAudio"));
  } else {
    time::set_scale(scale_before_pause_);
    send(call_prepare("resumeSound"));
  }
  paused_ = !paused_;
  say(paused_ ? "paused" : "resumed");
}

void PreviewRun::snapshot() {
  std::error_code ec;
  fs::create_directories(o_.snapshots, ec);
  fs::path path;
  // Takes the first free number, so earlier snapshots are kept: with 1 and 2 present the next file
  // is number 3.
  for (int n = 1; n <= 100000; ++n) {
    path = fs::path(o_.snapshots) / ("kestrava-preview-" + std::to_string(n) + ".png");
    if (!fs::exists(path, ec)) break;
  }
  try {
    rendering::snapshot(path);
    say("snapshot " + path.string() + " (frame " + std::to_string(time::frame_count()) + ")");
  } catch (const std::exception& e) {
    notice(std::string("snapshot failed: ") + e.what());
  }
}

void PreviewRun::on_press(float x, float y) {
  if (export_.running()) return;  // the rendering scene's dialog is not for the mouse
  char at[64];
  std::snprintf(at, sizeof at, "(%d, %d)", static_cast<int>(x), static_cast<int>(y));
  // Immediate-mode GUI buttons take the press in the next GUI pass; UI buttons at once, as a tap.
  gui::press_pointer(x, y);
  Button* b = render::button_at(x, y);
  if (!b) {
    say(std::string("click at ") + at + ": no button there");
    return;
  }
  // Taken before the click, because the click's handlers may remove the button and its object.
  const std::string path = b->object().path();
  try {
    b->click();
  } catch (const std::exception& e) {
    std::cerr << "kestrava preview: the button " << path << " failed: " << e.what() << "\n";
  }
  engine::android_side::run_ui_thread();
  say(std::string("click at ") + at + ": " + path);
}

void PreviewRun::notice(const std::string& text) {
  notice_ = text;
  notice_until_ = Clock::now() + std::chrono::seconds(4);
  say(text);
}

// Builds the window's picture from the last rendered frame, with the beat overlay and then the
// text boxes on top. Drawing goes into display_, a copy, so the rendered frame stays untouched.
// Without a frame to show it returns early, and the window keeps what it had.
void PreviewRun::compose() {
  const rendering::FrameView v = rendering::last_frame();
  if (!v.rgba || v.width <= 0 || v.height <= 0) return;
  if (display_.width() != v.width || display_.height() != v.height) display_ = raster::Surface(v.width, v.height);
  // Copied row by row, as the source's stride may be wider than its width times four bytes.
  for (int y = 0; y < v.height; ++y)
    std::memcpy(display_.row(y), v.rgba + y * v.stride, static_cast<std::size_t>(v.width) * 4);
  if (overlay_on_) overlay_.draw(display_);
  // Boxes stack upwards from here, so the order of the calls below is their order from the bottom.
  // At a height of 720 the first ends at 704; if it is 60 high it starts at 644, and the next ends
  // at 636.
  int bottom = display_.height() - 16;
  auto box_at_bottom = [&](const std::string& text, raster::ColorF background) {
    desktop::TextBox box;
    box.x = 16;
    box.width = display_.width() - 32;
    box.size_px = 20;
    box.background = background;
    box.max_height = display_.height() / 2;
    // Measured on a scratch surface first, so the box can stand on the bottom edge.
    raster::Surface scratch(1, 1);
    const int h = desktop::draw_text_box(scratch, text, box);
    box.y = bottom - h;
    desktop::draw_text_box(display_, text, box);
    bottom = box.y - 8;
  };
  if (!errors_.empty()) {
    std::string text = error_title_ + ":";
    // Ten errors at most go into the box: 13 give ten lines and "... 3 more on standard error".
    for (std::size_t i = 0; i < errors_.size() && i < 10; ++i) text += "\n" + errors_[i];
    if (errors_.size() > 10) text += "\n... " + std::to_string(errors_.size() - 10) + " more on standard error";
    if (theme_) text += "\nThe last good theme keeps playing.";
    box_at_bottom(text, {0.55f, 0.05f, 0.05f, 0.9f});
  }
  if (export_.running()) box_at_bottom(export_.progress_text(), {0, 0, 0, 0.75f});
  if (!notice_.empty() && Clock::now() < notice_until_) box_at_bottom(notice_, {0, 0, 0, 0.75f});
  window_->show(display_);
  last_shown_ = Clock::now();
  ++shown_;
  if (!first_shown_) {
    first_shown_ = true;
    say("first frame shown");
  }
}

// Averages over at least a second, then starts a new count. 30 frames in 1.02 s give 29.4 fps,
// which holds; the limit is 28.5. Stopped, paused and exporting count as holding, because the rate
// then says nothing about live play.
void PreviewRun::count_frame() {
  ++frames_this_second_;
  const auto now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - second_start_).count();
  if (elapsed < 1) return;
  fps_ = frames_this_second_ / elapsed;
  frames_this_second_ = 0;
  second_start_ = now;
  // Half a frame of slack: pacing at 30 lands a shade under it.
  const bool holds = fps_ >= kFrameRate - 1.5 || stopped_ || paused_ || export_.running();
  // Reported only when the state changes, so a slow machine gets one line per drop and not one
  // each second.
  if (holds != holding_) {
    holding_ = holds;
    if (!holds) say("cannot hold 30 fps (" + std::to_string(static_cast<int>(std::lround(fps_))) + " fps)");
  }
  update_title();
}

void PreviewRun::update_title() {
  std::string t = (theme_ ? theme_->name : source_.filename().string()) + " - kestrava preview - ";
  const int shown = static_cast<int>(std::lround(fps_));
  if (!holding_)
    t += "cannot hold 30 fps (" + std::to_string(shown) + " fps)";
  else
    t += std::to_string(shown) + " fps";
  if (o_.fixed_step) t += ", fixed step";
  if (paused_) t += " - paused";
  if (stopped_) t += " - stopped at frame " + std::to_string(time::frame_count());
  if (export_.running()) t += " - " + export_.progress_text();
  // The last text is remembered so that the window is called only when the title differs.
  if (t != title_) {
    title_ = t;
    window_->set_title(t);
  }
}

// Each pass handles input first, then either one export step or one live frame, then shows the
// result. An export skips the folder watch and the pacing. A held picture is still composed, so
// notices appear and expire, and keys keep working.
void PreviewRun::loop() {
  second_start_ = Clock::now();
  auto next_tick = Clock::now();
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / kFrameRate));
  update_title();
  while (!quit_) {
    for (const desktop::WindowEvent& e : window_->poll()) {
      if (e.kind == desktop::WindowEvent::Kind::close) quit_ = true;
      if (e.kind == desktop::WindowEvent::Kind::key) on_key(e.key);
      if (e.kind == desktop::WindowEvent::Kind::press) on_press(e.x, e.y);
    }
    if (quit_) break;
    if (export_.running()) {
      export_frame();
      // Shown about 30 times a second: the export itself runs as fast as it can.
      if (Clock::now() - last_shown_ >= std::chrono::milliseconds(33) || !export_.running()) compose();
      count_frame();
      continue;
    }
    if (watch_ && watch_->poll()) {
      say("change in " + source_.string());
      reload();
    }
    // Paused, frames do not run (a theme load under way excepted): a beat the song's last
    // sound still shows, or a routine waiting on frames, would change the held picture.
    const bool held = stopped_ || (paused_ && !step_);
    // The session paces live frames itself; fixed steps and a held picture are paced here.
    if (o_.fixed_step || held) {
      // Ticks advance by whole periods, so a little lateness is made up by skipping sleeps. More
      // than four periods behind, about 133 ms, the schedule restarts from now instead of rushing.
      // Live frames do not advance next_tick, so the first held pass after long play restarts it
      // too.
      next_tick += period;
      const auto now = Clock::now();
      if (next_tick > now)
        std::this_thread::sleep_until(next_tick);
      else if (now - next_tick > period * 4)
        next_tick = now;
    }
    if (!held) {
      run_frame();
      // Tested after the frame has run, so the chosen frame is the one that stays on screen.
      if (o_.stop_at && time::frame_count() >= *o_.stop_at) {
        stopped_ = true;
        say("stopped at frame " + std::to_string(time::frame_count()));
      }
    }
    compose();
    count_frame();
  }
}

}  // namespace kestrava::app::preview
