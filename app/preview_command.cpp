// `kestrava preview`: a theme playing live in a desktop window, with its song, reloading on save.
// The core runs in a host session in this process, as `kestrava host --realtime` runs it; the
// window shows the screen's frames and turns keys and clicks into what a host or a tap would do.
#include "app/preview_run.h"

namespace kestrava::app {

namespace preview {

int PreviewRun::run() {
  host_driver::HostOptions h;
  h.realtime = !o_.fixed_step;
  h.fps = kFrameRate;
  h.now = o_.now;
  h.class_registrations = core_class_registrations();
  // The recorder writes beside the finished video, so the last step is a rename in one folder
  // and nothing of an export lands in the session's temporary data folder.
  h.videos_dir = fs::absolute(o_.videos);
  // The core's log lines are shown on standard error; results (the finished video's path, a
  // theme that did not load) arrive as values.
  h.log_enabled = true;
  h.recordings_dir = h.videos_dir;
  host_driver::TypedEvents typed;
  typed.host_call = [this](const host_call::Call& c) { on_host_call(c); };
  typed.theme_load_failure = [this](const ThemeLoadFailure& f) { on_load_failure(f); };
  typed.capture = [this](const capture_report::Report& r) { on_capture(r); };
  typed.failure = [this](const failure_report::Report& r) { export_.take_failure(r); };
  try {
    session_ = std::make_unique<host_driver::HostSession>(h, [this](const Json& e) { on_event(e); }, typed);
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

}  // namespace preview

namespace {

namespace fs = std::filesystem;
using preview::say;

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
  preview::PreviewRun run(std::move(options), std::move(*window));
  return run.run();
}

}  // namespace

KESTRAVA_COMMAND(preview, "preview", kPreviewSummary, kPreviewUsage, run_preview);

}  // namespace kestrava::app
