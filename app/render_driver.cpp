/*
 * Drives a host session with JSON commands and turns what comes back into values, notes or a
 * RenderError. Every command goes through Driver::send, whether it starts in must, get, shown or
 * message. What the core reports outside a reply reaches a shared Watch through take_event and the
 * handlers of typed_events. send passes the Watch's notes on to the progress after each command,
 * and settle reads its load_failure between frames.
 */
#include "app/render_driver.h"

#include "host/host_calls.h"

namespace kestrava::app {

void take_event(Watch& w, const Line& e) {
  if (e.value("event", std::string()) == "scene") w.scene = e.value("name", std::string());
}

// The handlers keep a reference to w, so it must outlive whatever holds them.
host_driver::TypedEvents typed_events(Watch& w) {
  host_driver::TypedEvents typed;
  typed.host_call = [&w](const host_call::Call& c) {
    if (c.method == host_calls::kVideoComplete && c.args.size() == 1 && c.args[0].kind == host_call::Arg::Kind::text)
      w.video = c.args[0].text;
  };
  typed.theme_load_failure = [&w](const ThemeLoadFailure& f) {
    // The first reason stays; a later theme failure does not replace it.
    if (!w.load_failure) w.load_failure = describe(f);
  };
  typed.capture = [&w](const capture_report::Report& r) {
    switch (r.kind) {
      case capture_report::Kind::start_failed:
        w.failure = "starting the recording failed: " + r.reason;
        break;
      case capture_report::Kind::stop_failed:
        w.failure = "stopping the recording failed: " + r.reason;
        break;
      case capture_report::Kind::kept_elsewhere:
        w.notes.push_back("the video stays in " + r.path + ": " + r.reason);
        break;
    }
  };
  // The failures the user should read: a photo or a song that did not load, a rendering scene that
  // could not stop its songs or its recording.
  typed.failure = [&w](const failure_report::Report& r) {
    switch (r.kind) {
      case failure_report::Kind::photo_not_loaded:
      case failure_report::Kind::photos_cut_short:
      case failure_report::Kind::song_not_loaded:
      case failure_report::Kind::recording_not_ended:
        w.notes.push_back(r.text);
        break;
      case failure_report::Kind::rendering_scene_not_started:
      case failure_report::Kind::other:
        break;
    }
  };
  return typed;
}

Line Driver::send(Line command) {
  Line r = session_.handle(command);
  // Notes go out before the interrupt check, so those of the last command are not lost to the
  // throw.
  flush_notes();
  if (interrupted_) throw RenderError("interrupted");
  return r;
}

Line Driver::must(Line command, const std::string& what) {
  Line r = send(std::move(command));
  if (!r.value("ok", false)) throw RenderError(what + ": " + r.value("error", std::string()));
  return r;
}

Line Driver::get(const std::string& object, const std::string& component, const std::string& field) {
  Line r = send({{"cmd", "get"}, {"object", object}, {"component", component}, {"field", field}});
  // A refused command and a field that is null both come back as a null Line; callers cannot tell
  // them apart.
  return r.value("ok", false) ? r["value"] : Line();
}

bool Driver::shown(const std::string& object) {
  Line r = send({{"cmd", "get"}, {"object", object}, {"field", "activeInHierarchy"}});
  return r.value("ok", false) && r["value"].is_boolean() && r["value"].get<bool>();
}

void Driver::message(const std::string& object, const std::string& op, std::optional<std::string> arg,
                     const std::string& what) {
  Line c = {{"cmd", "message"}, {"object", object}, {"op", op}};
  // Without a value the key is left out, which differs from sending an empty text.
  if (arg) c["arg"] = *arg;
  must(c, what);
}

void Driver::flush_notes() {
  for (const std::string& n : watch_.notes) progress_.note(n);
  watch_.notes.clear();
}

constexpr const char* kLoadingPanel = "Canvas/ImageSelectLoading";

void settle(Driver& d, const std::string& what) {
  // A theme that failed to load never settles: its reason ends the render at once.
  auto settled = [&] {
    if (d.watch().load_failure) throw RenderError(what + " failed: " + *d.watch().load_failure);
    return !d.shown(kLoadingPanel) && !d.get("ThemePrepare", "ThemePrepare", "DownloadPreview").is_null();
  };
  d.frames(2);
  // 1800 frames are a minute at 30 per second; `settled` is checked before each one and once more
  // after the last.
  if (!d.run_until(settled, 30 * 60))
    throw RenderError(what + " did not finish within a minute of theme time");
  d.frames(3);  // the song's load finishes in the frames after
}

}  // namespace kestrava::app
