#pragma once
// What the core reported as failing, as values: every line of the error sink (host/error_sink.h),
// and the failed hand-over to the rendering scene, which the engine log has, reach the listeners
// here beside the log line they write, so a host side (`kestrava render`, `preview`) learns them
// without reading the log. The lines themselves stay as the host protocol writes them.
//
// Threads: report() runs every listener at once on the caller's thread (the player's main thread,
// where the core runs). Listeners may be added and removed from any thread, a listener's own run
// included; a report goes to the listeners of the moment it starts. A listener must not throw.
// Ownership: a listener is copied in at add_listener and destroyed at remove_listener; a Report is
// lent for the listener's run only.
#include <functional>
#include <string>

namespace kestrava::failure_report {

enum class Kind {
  photo_not_loaded,             // a photo yielded no image; `reason` is its path
  photos_cut_short,             // the photo list ended before its last entry
  song_not_loaded,              // the user's song did not load; the theme's own plays
  recording_not_ended,          // the rendering scene's end could not stop the songs or the recording
  rendering_scene_not_started,  // the hand-over to the rendering scene failed
  other,                        // any other line of the error sink
};

struct Report {
  Kind kind = Kind::other;
  std::string text;    // the message as the log line has it, without the sink's prefix
  std::string reason;  // why, as the failure said it (or the photo's path)

  friend bool operator==(const Report&, const Report&) = default;
};

using Listener = std::function<void(const Report&)>;

// Returns a handle for remove_listener.
int add_listener(Listener listener);
void remove_listener(int handle);
// Runs every listener with the report, in the order they were added.
void report(const Report& r);

}  // namespace kestrava::failure_report
