// `kestrava preview`: the export started with E, run frame by frame at the fixed step, and the
// way back to the preview.
#include "app/preview_run.h"

namespace kestrava::app::preview {

// The export runs the rendering scene at the fixed step, as fast as the machine allows: every
// frame of the video is exactly 1/30 s of the theme, however long it takes to render.
void PreviewRun::start_export() {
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

void PreviewRun::export_frame() {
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

void PreviewRun::finish_export() {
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

}  // namespace kestrava::app::preview
