// `kestrava preview`: a theme playing live in a desktop window, with its song, reloading on save.
// The core runs in a host session in this process, as `kestrava host --realtime` runs it; the
// window shows the screen's frames and turns keys and clicks into what a host or a tap would do.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/command.h"
#include "app/core_classes.h"
#include "app/preview_export.h"
#include "app/preview_options.h"
#include "app/preview_overlay.h"
#include "app/preview_theme.h"
#include "beat/audio_spectrum.h"
#include "common/frame_time.h"
#include "engine/android/android_side.h"
#include "engine/desktop_window/desktop_window.h"
#include "engine/desktop_window/overlay_drawing.h"
#include "engine/files/folder_watch.h"
#include "engine/host_driver/host_session.h"
#include "engine/render/renderer.h"
#include "engine/scene/world.h"
#include "platform/input.h"
#include "platform/rendering.h"
#include "platform/scene.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using Json = host_driver::HostSession::Line;
using Clock = std::chrono::steady_clock;

constexpr double kFrameRate = 30;
constexpr int kStepTimeoutFrames = 450;  // a load or material step that has not settled by then failed
constexpr const char* kRenderingScene = "CardSlideScene";

void say(const std::string& line) {
  std::cout << "preview: " << line << std::endl;
}

Json message(const std::string& object, const std::string& op, const std::string& arg) {
  return {{"cmd", "message"}, {"object", object}, {"op", op}, {"arg", arg}};
}
Json call_prepare(const std::string& op) {
  return {{"cmd", "call"}, {"object", "ThemePrepare"}, {"component", "ThemePrepare"}, {"op", op}};
}

// One thing sent to the core and what counts as done.
struct Step {
  enum class Kind { theme, names, photos } kind;
  int generation = 0;  // theme steps: the generation they load
};

class PreviewRun {
 public:
  PreviewRun(PreviewOptions options, std::unique_ptr<desktop::DesktopWindow> window)
      : o_(std::move(options)), window_(std::move(window)), source_(o_.theme) {
    std::error_code ec;
    folder_ = fs::is_directory(source_, ec);
  }

  int run() {
    host_driver::HostOptions h;
    h.realtime = !o_.fixed_step;
    h.fps = kFrameRate;
    h.now = o_.now;
    h.class_registrations = core_class_registrations();
    // The recorder writes beside the finished video, so the last step is a rename in one folder
    // and nothing of an export lands in the session's temporary data folder.
    h.videos_dir = fs::absolute(o_.videos);
    // The core's own log lines (a theme load's failure, the finished video's path) are followed.
    h.log_enabled = true;
    h.recordings_dir = h.videos_dir;
    try {
      session_ = std::make_unique<host_driver::HostSession>(h, [this](const Json& e) { on_event(e); });
    } catch (const std::exception& e) {
      std::cerr << "kestrava preview: " << e.what() << "\n";
      return 1;
    }
    if (!prepare(0) && !folder_) return 1;  // a package that does not load will not change either
    if (folder_) watch_.emplace(source_);
    if (!start_app()) return 1;
    if (pending_) begin_load(0);
    const auto started = Clock::now();
    loop();
    if (export_.running()) say("quit during the export: no video was made");
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    char summary[96];
    std::snprintf(summary, sizeof summary, "closed after %lld frames shown, %.1f fps on average", static_cast<long long>(shown_),
                  seconds > 0 ? shown_ / seconds : 0.0);
    say(summary);
    return 0;
  }

 private:
  // ---- the core -----------------------------------------------------------------------------
  Json send(const Json& command) {
    Json reply = session_->handle(command);
    if (!reply.value("ok", false))
      std::cerr << "kestrava preview: " << command.dump() << ": " << reply.value("error", std::string()) << "\n";
    return reply;
  }

  void on_event(const Json& e) {
    const std::string kind = e.value("event", std::string());
    if (kind == "scene") export_.take_scene(e.value("name", std::string()));
    // A theme that loads but cannot start says why as a value.
    if (kind == "error" && e.value("source", std::string()) == "theme package" && step_ &&
        step_->kind == Step::Kind::theme && step_failure_.empty())
      step_failure_ = e.value("text", std::string());
    if (kind != "log") return;
    const std::string text = e.value("text", std::string());
    std::cerr << "log: " << text << "\n";
    export_.take_log(text);
    // The theme load's own failure lines: the package or its template could not be had.
    if (step_ && step_->kind == Step::Kind::theme &&
        (text.find("Something wrong, try after sometime!") != std::string::npos ||
         text.find("Bundle null") != std::string::npos || text.find("not a theme package") != std::string::npos))
      step_failure_ = text;
  }

  void run_frame() {
    Json cmd = {{"cmd", "frames"}, {"count", 1}};
    if (o_.fixed_step) cmd["dt"] = 1.0 / kFrameRate;
    send(cmd);
    after_frame();
  }

  // The launch scene waits its seconds at the fixed step, quickly; the preview then runs live.
  bool start_app() {
    Json r = send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}, {"dt", 1.0 / kFrameRate}});
    if (!r.value("ok", false)) {
      std::cerr << "kestrava preview: the preview scene did not load\n";
      return false;
    }
    send({{"cmd", "frames"}, {"count", 1}, {"dt", 1.0 / kFrameRate}});
    return true;
  }

  // Packs (or reads) the theme as `generation`; errors go to the window and standard error.
  bool prepare(int generation) {
    ThemeAttempt a = prepare_preview_theme(source_, generation);
    for (const std::string& w : a.warnings) std::cerr << "warning: " << w << "\n";
    if (!a.theme) {
      for (const std::string& e : a.errors) std::cerr << "error: " << e << "\n";
      errors_ = a.errors;
      error_title_ = source_.string() + (theme_ ? " no longer packs" : " does not pack");
      say(error_title_ + " (" + std::to_string(a.errors.size()) + (a.errors.size() == 1 ? " error)" : " errors)") +
          (theme_ ? "; the last good theme keeps playing" : ""));
      return false;
    }
    pending_ = a.theme;
    return true;
  }

  std::string description(const PreviewTheme& t) const {
    const std::string song = !o_.song.empty() ? o_.song : t.song;
    return Json{{"bundlePath", t.package_path}, {"prefabName", t.template_name}, {"imagesPath", ""}, {"musicPath", song}}
        .dump();
  }

  void begin_load(int generation) {
    steps_.clear();
    steps_.push_back({Step::Kind::theme, generation});
    if (!o_.names.empty()) steps_.push_back({Step::Kind::names});
    if (!o_.photos.empty()) steps_.push_back({Step::Kind::photos});
    next_step();
  }

  void next_step() {
    step_.reset();
    if (steps_.empty()) return;
    step_ = steps_.front();
    steps_.erase(steps_.begin());
    step_frames_ = 0;
    step_failure_.clear();
    ThemePrepare* prepare = ThemePrepare::instance.get();
    old_preview_ = prepare ? prepare->DownloadPreview : Ref<SceneObject>();
    switch (step_->kind) {
      case Step::Kind::theme:
        send(message("ThemeController", "LoadDownloadTheme", description(*pending_)));
        break;
      case Step::Kind::names: {
        Json record = send({{"cmd", "get"}, {"class", "ThemePrepare"}, {"field", "data"}}).value("value", Json::object());
        if (!record.is_object()) record = Json::object();
        record["data"] = o_.names;
        send(message("ThemePrepare", "EditText", record.dump()));
        break;
      }
      case Step::Kind::photos: {
        std::string joined;
        for (const std::string& p : o_.photos) joined += (joined.empty() ? "" : "?") + p;
        send(message("ThemePrepare", "GetSelectedImgPath", joined));
        break;
      }
    }
  }

  // A step is done when the preview it rebuilds stands and the loading panel is down.
  bool step_settled() const {
    ThemePrepare* prepare = ThemePrepare::instance.get();
    if (!prepare || step_frames_ < 2) return false;
    SceneObject* preview = prepare->DownloadPreview.get();
    if (!preview) return false;
    if (step_->kind == Step::Kind::theme && old_preview_.get() == preview) return false;
    SceneObject* panel = prepare->ImageSelectLoadingPanal.get();
    return !(panel && panel->active_self());
  }

  void after_frame() {
    overlay_.take_frame(AudioSpectrum::spectrumValue, time::delta());
    if (!step_) return;
    ++step_frames_;
    const bool failed = !step_failure_.empty() || step_frames_ > kStepTimeoutFrames;
    if (!failed && !step_settled()) return;
    if (step_->kind == Step::Kind::theme) {
      if (failed) {
        theme_failed();
        return;
      }
      theme_loaded();
    }
    next_step();
    if (!step_ && announce_) {
      announce_ = false;
      // What the core holds now, not what was asked for.
      std::string names;
      if (ThemePrepare::data.data)
        for (const std::string& n : *ThemePrepare::data.data) names += (names.empty() ? "" : " | ") + n;
      const char* what = back_from_export_ ? "back from the export: playing " : reloads_ ? "reloaded " : "playing ";
      back_from_export_ = false;
      say(what + theme_->name + " (" + theme_->template_name + ", " +
          std::to_string(theme_->asset_count) + " assets" + (names.empty() ? "" : "; names: " + names) + ")");
    }
    if (!step_ && reload_waiting_) {
      reload_waiting_ = false;
      reload();
    }
  }

  void theme_loaded() {
    const bool first = !theme_;
    const int old_generation = good_generation_;
    theme_ = pending_;
    good_generation_ = step_->generation;
    if (folder_ && old_generation >= 0 && old_generation != good_generation_) release_theme_generation(source_, old_generation);
    errors_.clear();
    overlay_.reset();
    paused_ = false;
    if (!first && !back_from_export_) ++reloads_;
    announce_ = true;
    update_title();
  }

  void theme_failed() {
    const int failed_generation = step_->generation;
    const std::string why = !step_failure_.empty() ? step_failure_ : "it did not start within " +
                                                                         std::to_string(kStepTimeoutFrames) + " frames";
    std::cerr << "error: " << source_.string() << ": the theme did not load: " << why << "\n";
    error_title_ = source_.string() + " packs but does not load";
    errors_ = {why};
    say(error_title_ + (theme_ ? "; going back to the last good theme" : ""));
    steps_.clear();
    step_.reset();
    if (folder_ && failed_generation != good_generation_) release_theme_generation(source_, failed_generation);
    if (theme_) {
      pending_ = theme_;
      begin_load(good_generation_);
      errors_ = {why};  // still shown while the last good theme comes back
    }
  }

  void reload() {
    if (step_ || export_.running()) {
      reload_waiting_ = true;  // after the load under way
      return;
    }
    ++generation_;
    if (prepare(generation_)) begin_load(generation_);
  }

  // ---- keys and clicks -------------------------------------------------------------------------
  void on_key(desktop::Key key) {
    using desktop::Key;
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
        if (overlay_on_) say("synchronizer: " + overlay_.choose_next());
        break;
      case Key::s: snapshot(); break;
      default: break;
    }
  }

  void replay() {
    if (paused_) toggle_pause();
    ThemePrepare* prepare = ThemePrepare::instance.get();
    SceneObject* before = prepare ? prepare->DownloadPreview.get() : nullptr;
    send(call_prepare("replayTheme"));
    overlay_.reset();
    prepare = ThemePrepare::instance.get();
    SceneObject* after = prepare ? prepare->DownloadPreview.get() : nullptr;
    say(after && after != before ? "replayed: a new preview instance plays" : "replayed, but no new preview instance stands");
  }

  void toggle_pause() {
    if (!paused_) {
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

  // The export runs the rendering scene at the fixed step, as fast as the machine allows: every
  // frame of the video is exactly 1/30 s of the theme, however long it takes to render.
  void start_export() {
    // The rendering scene comes with the export; a build whose scene list lacks it cannot export.
    if (scenes::index_of(kRenderingScene) < 0) {
      notice("export not available in this build");
      return;
    }
    if (!theme_ || step_) {
      notice(theme_ ? "export: wait until the theme has loaded" : "export: no theme is playing");
      return;
    }
    std::error_code ec;
    fs::create_directories(o_.videos, ec);
    if (ec || !fs::is_directory(o_.videos)) {
      notice("export: cannot use the video folder " + fs::absolute(o_.videos).string() + ": " +
             (ec ? ec.message() : std::string("not a folder")));
      return;
    }
    if (paused_) toggle_pause();
    stopped_ = false;  // an export runs the clock again after --stop-at
    engine::set_fixed_step(true);
    export_.begin();
    export_started_ = Clock::now();
    export_reported_percent_ = -1;
    say("export started (into " + fs::absolute(o_.videos).string() + ")");
    send(call_prepare("Export"));
  }

  void export_frame() {
    send({{"cmd", "frames"}, {"count", 1}, {"dt", 1.0 / kFrameRate}});
    after_frame();
    const ThemeController* state = ThemeController::instance.get();
    if (export_.frame_ran(state ? static_cast<double>(state->totalSeconds) : 0.0)) {
      say(export_.failure());
      send({{"cmd", "call"}, {"object", "Capture"}, {"component", "Capture"}, {"op", "StopCapturing"}});
    }
    if (export_.phase() == PreviewExport::Phase::recording && export_.total_frames() > 0) {
      const int percent = static_cast<int>(std::min<std::int64_t>(100, export_.frames() * 100 / export_.total_frames()));
      if (percent / 10 > export_reported_percent_ / 10) {
        export_reported_percent_ = percent;
        say(export_.progress_text());
      }
    }
    if (export_.phase() == PreviewExport::Phase::done) finish_export();
  }

  void finish_export() {
    engine::set_fixed_step(o_.fixed_step);
    const double seconds = std::chrono::duration<double>(Clock::now() - export_started_).count();
    char took[96];
    std::snprintf(took, sizeof took, "%lld frames in %.1f s, %.1f fps", static_cast<long long>(export_.frames()), seconds,
                  seconds > 0 ? export_.frames() / seconds : 0.0);
    if (export_.video()) {
      notice("export finished: " + *export_.video() + " (" + took + ")" +
             (export_.note().empty() ? std::string() : "; " + export_.note()));
    } else {
      std::cerr << "kestrava preview: the export made no video: " << export_.failure() << "\n";
      notice("export failed: " + export_.failure());
    }
    export_ = PreviewExport();
    // The share step left the photos behind and the preview scene was built anew: the theme is
    // loaded again as it was, with its photos, song and names.
    back_from_export_ = true;
    pending_ = theme_;
    begin_load(good_generation_);
  }

  void snapshot() {
    std::error_code ec;
    fs::create_directories(o_.snapshots, ec);
    fs::path path;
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

  void on_press(float x, float y) {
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
    const std::string path = b->object().path();
    try {
      b->click();
    } catch (const std::exception& e) {
      std::cerr << "kestrava preview: the button " << path << " failed: " << e.what() << "\n";
    }
    engine::android_side::run_ui_thread();
    say(std::string("click at ") + at + ": " + path);
  }

  void notice(const std::string& text) {
    notice_ = text;
    notice_until_ = Clock::now() + std::chrono::seconds(4);
    say(text);
  }

  // ---- the window ------------------------------------------------------------------------------
  void compose() {
    const rendering::FrameView v = rendering::last_frame();
    if (!v.rgba || v.width <= 0 || v.height <= 0) return;
    if (display_.width() != v.width || display_.height() != v.height) display_ = raster::Surface(v.width, v.height);
    for (int y = 0; y < v.height; ++y)
      std::memcpy(display_.row(y), v.rgba + y * v.stride, static_cast<std::size_t>(v.width) * 4);
    if (overlay_on_) overlay_.draw(display_);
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

  void count_frame() {
    ++frames_this_second_;
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - second_start_).count();
    if (elapsed < 1) return;
    fps_ = frames_this_second_ / elapsed;
    frames_this_second_ = 0;
    second_start_ = now;
    // Half a frame of slack: pacing at 30 lands a shade under it.
    const bool holds = fps_ >= kFrameRate - 1.5 || stopped_ || paused_ || export_.running();
    if (holds != holding_) {
      holding_ = holds;
      if (!holds) say("cannot hold 30 fps (" + std::to_string(static_cast<int>(std::lround(fps_))) + " fps)");
    }
    update_title();
  }

  void update_title() {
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
    if (t != title_) {
      title_ = t;
      window_->set_title(t);
    }
  }

  void loop() {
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
        next_tick += period;
        const auto now = Clock::now();
        if (next_tick > now)
          std::this_thread::sleep_until(next_tick);
        else if (now - next_tick > period * 4)
          next_tick = now;
      }
      if (!held) {
        run_frame();
        if (o_.stop_at && time::frame_count() >= *o_.stop_at) {
          stopped_ = true;
          say("stopped at frame " + std::to_string(time::frame_count()));
        }
      }
      compose();
      count_frame();
    }
  }

  PreviewOptions o_;
  std::unique_ptr<desktop::DesktopWindow> window_;
  std::unique_ptr<host_driver::HostSession> session_;
  fs::path source_;
  bool folder_ = false;
  std::optional<files::FolderWatch> watch_;

  std::optional<PreviewTheme> theme_;    // the last good theme
  std::optional<PreviewTheme> pending_;  // the one being loaded
  int generation_ = 0, good_generation_ = -1;
  std::vector<Step> steps_;
  std::optional<Step> step_;
  int step_frames_ = 0;
  std::string step_failure_;
  Ref<SceneObject> old_preview_;
  bool reload_waiting_ = false, announce_ = false;
  int reloads_ = 0;

  std::vector<std::string> errors_;
  std::string error_title_;
  std::string notice_;
  Clock::time_point notice_until_;

  BeatOverlay overlay_;
  bool overlay_on_ = false;
  bool paused_ = false;
  float scale_before_pause_ = 1;
  PreviewExport export_;
  Clock::time_point export_started_;
  int export_reported_percent_ = -1;
  bool back_from_export_ = false;
  bool stopped_ = false;
  bool quit_ = false;

  raster::Surface display_;
  Clock::time_point last_shown_;
  bool first_shown_ = false;
  long long shown_ = 0;
  int frames_this_second_ = 0;
  Clock::time_point second_start_;
  double fps_ = kFrameRate;
  bool holding_ = true;
  std::string title_;
};

int run_preview(const std::vector<std::string>& args) {
  PreviewOptions options;
  try {
    options = parse_preview_options(args);
  } catch (const std::invalid_argument& e) {
    std::cerr << "kestrava preview: " << e.what() << "\n(kestrava preview --help lists the options)\n";
    return 2;
  }
  desktop::WindowOptions w;
  w.title = fs::path(options.theme).filename().string() + " - kestrava preview";
  w.frame_width = 720;
  w.frame_height = 1280;
  w.scale = options.scale;
  auto window = desktop::DesktopWindow::open(w);
  if (!window) {
    std::cerr << "kestrava preview: " << window.error()
              << "\nThe preview needs a display: run it in a desktop session (or set DISPLAY).\n";
    return 1;
  }
  say("window " + std::to_string((*window)->width()) + "x" + std::to_string((*window)->height()) + " (video driver " +
      (*window)->video_driver() + ")");
  PreviewRun run(std::move(options), std::move(*window));
  return run.run();
}

}  // namespace

KESTRAVA_COMMAND(preview, "preview", kPreviewSummary, kPreviewUsage, run_preview);

}  // namespace kestrava::app
