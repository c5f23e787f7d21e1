#pragma once
// `kestrava render`'s driver: sends the commands of a host session as a host would, and keeps what
// the core said as far as the render follows it.
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/render_progress.h"
#include "engine/host_driver/host_session.h"

namespace kestrava::app {

using Line = host_driver::HostSession::Line;

struct RenderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the core said, as far as the render follows it.
struct Watch {
  std::optional<std::string> video;  // the path "videoComplete" handed over
  std::optional<std::string> failure;
  std::optional<std::string> load_failure;  // why the theme did not load, as the core reported it
  std::vector<std::string> notes;
  std::string scene;
};

// The session's lines: the scene changes.
void take_event(Watch& w, const Line& e);
// The values the render learns its results from: the finished video's path, from the host call
// "videoComplete", why a theme did not load, what the capture controller reported, and the core's
// failures the user should read.
host_driver::TypedEvents typed_events(Watch& w);

class Driver {
 public:
  Driver(host_driver::HostSession& s, Watch& w, Progress& p, const std::atomic<bool>& interrupted)
      : session_(s), watch_(w), progress_(p), interrupted_(interrupted) {}

  Line send(Line command);
  Line must(Line command, const std::string& what);
  void frames(int n) { must({{"cmd", "frames"}, {"count", n}}, "running the core"); }
  Line get(const std::string& object, const std::string& component, const std::string& field);
  bool shown(const std::string& object);
  void message(const std::string& object, const std::string& op, std::optional<std::string> arg, const std::string& what);
  // Runs frames until `done` holds, at most `max` frames.
  template <class F>
  bool run_until(F done, int max) {
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }
  const Watch& watch() const { return watch_; }
  void flush_notes();

 private:
  host_driver::HostSession& session_;
  Watch& watch_;
  Progress& progress_;
  const std::atomic<bool>& interrupted_;
};

// Waits until the preview has settled after an answer: its loading panel is down and a preview is there.
void settle(Driver& d, const std::string& what);

}  // namespace kestrava::app
