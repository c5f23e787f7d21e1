#pragma once
// What became of a recording, as values: the capture controller reports here each failure of its
// start and stop and each time a finished video stays somewhere other than the video folder, beside
// the log lines it writes, so a host side (`kestrava host`, `render`, `preview`) learns them
// without reading the log, and whether or not logging is switched on.
//
// Threads: report() runs every listener at once on the caller's thread (the player's main thread,
// where the controller runs). Listeners may be added and removed from any thread, a listener's own
// run included; a report goes to the listeners of the moment it starts. A listener must not throw.
// Ownership: a listener is copied in at add_listener and destroyed at remove_listener; a Report is
// lent for the listener's run only.
#include <functional>
#include <string>

namespace kestrava::capture_report {

enum class Kind {
  start_failed,     // the recording did not start; the rendering scene goes on without one
  stop_failed,      // the recording did not finish: there is no video
  kept_elsewhere,   // the video is complete but stays where the recorder wrote it (`path`)
};

struct Report {
  Kind kind = Kind::stop_failed;
  std::string reason;  // why, as the failure said it
  std::string path;    // kept_elsewhere: where the video is

  friend bool operator==(const Report&, const Report&) = default;
};

using Listener = std::function<void(const Report&)>;

// Returns a handle for remove_listener.
int add_listener(Listener listener);
void remove_listener(int handle);
// Runs every listener with the report, in the order they were added.
void report(const Report& r);

// "start", "stop", "kept elsewhere": the report's kind as a host reads it.
const char* kind_name(Kind kind);

}  // namespace kestrava::capture_report
