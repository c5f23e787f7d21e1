// `kestrava preview`: driving the core through its host session: commands, the core's events,
// and the steps of a theme load (theme, names, photos) until each has settled.
#include "app/preview_run.h"

namespace kestrava::app::preview {

// A reply without "ok" counts as failed. The failure is only printed, so a caller that depends on
// the command must look at the reply, as start_app() does.
Json PreviewRun::send(const Json& command) {
  Json reply = session_->handle(command);
  if (!reply.value("ok", false))
    std::cerr << "kestrava preview: " << command.dump() << ": " << reply.value("error", std::string()) << "\n";
  return reply;
}

// Scene names are passed on at all times; outside an export take_scene() ignores them.
void PreviewRun::on_event(const Json& e) {
  const std::string kind = e.value("event", std::string());
  if (kind == "scene") export_.take_scene(e.value("name", std::string()));
  if (kind != "log") return;
  const std::string text = e.value("text", std::string());
  std::cerr << "log: " << text << "\n";
}

void PreviewRun::on_host_call(const host_call::Call& call) {
  if (call.method == host_calls::kVideoComplete && call.args.size() == 1 && call.args[0].kind == host_call::Arg::Kind::text)
    export_.take_video(call.args[0].text);
}

void PreviewRun::on_capture(const capture_report::Report& report) { export_.take_capture(report); }

void PreviewRun::on_load_failure(const ThemeLoadFailure& failure) {
  // The package or its template could not be had: the theme step ends with the loader's reason.
  if (step_ && step_->kind == Step::Kind::theme && step_failure_.empty()) step_failure_ = describe(failure);
}

// The step is sent only with --fixed-step; otherwise the command leaves it to the session, which
// run() opened with realtime on.
void PreviewRun::run_frame() {
  Json cmd = {{"cmd", "frames"}, {"count", 1}};
  if (o_.fixed_step) cmd["dt"] = 1.0 / kFrameRate;
  send(cmd);
  after_frame();
}

// The launch scene waits its seconds at the fixed step, quickly; the preview then runs live.
bool PreviewRun::start_app() {
  // At 1/30 s a frame, 900 frames give the launch scene up to 30 s of its own time.
  Json r = send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 900}, {"dt", 1.0 / kFrameRate}});
  if (!r.value("ok", false)) {
    std::cerr << "kestrava preview: the preview scene did not load\n";
    return false;
  }
  send({{"cmd", "frames"}, {"count", 1}, {"dt", 1.0 / kFrameRate}});
  return true;
}

std::string PreviewRun::description(const PreviewTheme& t) const {
  const std::string song = !o_.song.empty() ? o_.song : t.song;
  return Json{{"bundlePath", t.package_path}, {"prefabName", t.template_name}, {"imagesPath", ""}, {"musicPath", song}}
      .dump();
}

// Replaces whatever steps were still queued. The theme goes first because names and photos are
// applied to the preview it builds. pending_ must be set before the call, as the theme step reads
// it at once.
void PreviewRun::begin_load(int generation) {
  steps_.clear();
  steps_.push_back({Step::Kind::theme, generation});
  if (!o_.names.empty()) steps_.push_back({Step::Kind::names});
  if (!o_.photos.empty()) steps_.push_back({Step::Kind::photos});
  next_step();
}

// Takes the next step off the queue and sends its message; after_frame() decides when it has
// ended. The frame count and failure text are cleared before sending, so a failure reported during
// the send is kept.
void PreviewRun::next_step() {
  step_.reset();
  if (steps_.empty()) return;
  step_ = steps_.front();
  steps_.erase(steps_.begin());
  step_frames_ = 0;
  step_failure_.clear();
  ThemePrepare* prepare = ThemePrepare::instance.get();
  // Remembered so that step_settled() can tell the new preview from the one that stood before the
  // theme step.
  old_preview_ = prepare ? prepare->DownloadPreview : Ref<SceneObject>();
  switch (step_->kind) {
    case Step::Kind::theme:
      send(message("ThemeController", "LoadDownloadTheme", description(*pending_)));
      break;
    case Step::Kind::names: {
      // The whole record is read and only its "data" replaced, so its other fields go back
      // unchanged. If none can be had, an empty object takes its place.
      Json record = send({{"cmd", "get"}, {"class", "ThemePrepare"}, {"field", "data"}}).value("value", Json::object());
      if (!record.is_object()) record = Json::object();
      record["data"] = o_.names;
      send(message("ThemePrepare", "EditText", record.dump()));
      break;
    }
    case Step::Kind::photos: {
      std::string joined;
      // Two photos are sent as "/p/a.jpg?/p/b.jpg"; parse_preview_options() refuses paths that
      // contain the separator.
      for (const std::string& p : o_.photos) joined += (joined.empty() ? "" : "?") + p;
      send(message("ThemePrepare", "GetSelectedImgPath", joined));
      break;
    }
  }
}

// A step is done when the preview it rebuilds stands and the loading panel is down.
bool PreviewRun::step_settled() const {
  ThemePrepare* prepare = ThemePrepare::instance.get();
  // after_frame() counts before it asks, so a step can settle on its second frame at the earliest.
  if (!prepare || step_frames_ < 2) return false;
  SceneObject* preview = prepare->DownloadPreview.get();
  if (!preview) return false;
  // Only the theme step must bring a different preview object; names and photos may settle on the
  // same one.
  if (step_->kind == Step::Kind::theme && old_preview_.get() == preview) return false;
  SceneObject* panel = prepare->ImageSelectLoadingPanal.get();
  return !(panel && panel->active_self());
}

// Runs after each frame and moves the load along. A failed theme goes to theme_failed() and the
// next step is not started here, whereas names or photos that time out are passed over.
void PreviewRun::after_frame() {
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
  // No step after next_step() means that the queue is empty and the whole load is over, so the
  // line is printed once per load and not once per step.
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
  // A waiting reload is held until the last step has ended, so it does not cut into the load in
  // hand.
  if (!step_ && reload_waiting_) {
    reload_waiting_ = false;
    reload();
  }
}

}  // namespace kestrava::app::preview
