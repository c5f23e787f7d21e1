#pragma once
// The host protocol (docs/host-protocol.md) in process: a host session runs the core as an embedded
// host would, takes commands as JSON objects and reports events and replies as JSON objects, in
// order. The C API (include/kestrava.h) runs it, and `kestrava host` is that API behind standard
// input and output; tests can attach to a session directly.
//
//   HostOptions options;
//   options.platform = application::Platform::android;
//   options.scenes_dir = "tests/host/scenes";
//   HostSession session(options, [](const HostSession::Line& line) { std::cout << line.dump() << "\n"; });
//   session.handle_line(R"({"id":1,"cmd":"frames","count":3})");  // events, then the reply
//
// One session at a time: the engine it starts (engine/startup) is process-wide.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/video_size.h"
#include "engine/startup/engine.h"
#include "platform/app.h"
#include "platform/capture_report.h"
#include "platform/failure_report.h"
#include "platform/host_call.h"
#include "platform/theme_package.h"

namespace kestrava::host_driver {

// A frame's step, from --fps or a command's dt, stays within these (docs/host-protocol.md): steps
// of any length would cost work and memory without bound.
inline constexpr double kMinFps = 0.1, kMaxFps = 1000;
inline constexpr double kMaxStepSeconds = 10;
// `frames` and `run_until` run at most this many frames per command (an hour of video is 108,000),
// so that one command cannot keep the session from answering for days.
inline constexpr std::int64_t kMaxFramesPerCommand = 1'000'000;

struct HostOptions {
  application::Platform platform = application::Platform::desktop;
  std::optional<std::filesystem::path> data_dir;  // none: a new temporary folder, removed at the end
  std::optional<std::string> now;                 // "2022-03-05T14:07:09.042"; none: the machine's clock
  std::uint64_t seed = 1;
  double fps = 30;
  int screen_width = 720;
  int screen_height = 1280;
  std::string app_id = "com.kestrava.app";
  std::string app_version = "1.0";
  int sdk_int = 33;
  std::string locale = "en-US";  // the device's language and region: its number format
  std::filesystem::path scenes_dir;  // holds scene-list.json (and app-settings.json)
  bool log_enabled = false;
  bool realtime = false;  // frames paced at fps and timed by the clock instead of the fixed step
  // The desktop video folder (--videos); none: "videos" in the data folder, made when missing.
  std::optional<std::filesystem::path> videos_dir;
  // Where the recorder writes first; none: "recordings" in the data folder (same disk as the videos).
  std::optional<std::filesystem::path> recordings_dir;
  // The exported video's bit rate in bits per second; none: the recorder's, scaled with its size.
  std::optional<int> video_bit_rate;
  // The exported video's size; none: 720 x 1280 on any screen.
  std::optional<VideoSize> video_size;
  // The exported video has the screen's size when the screen has a video's size (else 720 x 1280).
  bool video_size_of_screen = false;
  int render_threads = 0;  // 0: the renderer's default
  // False when nobody looks at the screen, only at the recorded video (render::set_screen_seen).
  bool screen_seen = true;
  // The core's class registrations, handed over by app/ (the engine never sees the core).
  std::vector<engine::ClassRegistration> class_registrations;
};

// Parses the command-line options of `kestrava host` (args after the command name). Throws
// std::invalid_argument with a message naming the bad option.
HostOptions parse_host_options(const std::vector<std::string>& args);
// The scene folder used without --scenes: "scenes" next to the executable, then the installed
// share/kestrava/scenes, then the source tree's scenes/ folder.
std::filesystem::path default_scenes_dir();
extern const char* const kHostUsage;

// What an in-process host learns as values, besides the lines the session writes. Any may be
// empty. A host call arrives on the thread it is made on (platform/host_call.h): the main thread,
// or on Android the host UI thread the session runs at the end of each frame. A theme load failure
// arrives on the main thread, before its "error" line; so does a capture report. A failure report
// of the core arrives on the main thread after its "log" line, and adds no line.
struct TypedEvents {
  host_call::Sink host_call;
  std::function<void(const ThemeLoadFailure&)> theme_load_failure;
  capture_report::Listener capture;
  failure_report::Listener failure;
};

class HostSession {
 public:
  using Line = nlohmann::ordered_json;
  using Output = std::function<void(const Line& line)>;

  // Sets up the engine for the run. Throws std::runtime_error when the scene list, the app settings
  // data or the data folder cannot be used.
  HostSession(const HostOptions& options, Output output, TypedEvents typed = {});
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Runs one command; the events it causes go to the output as they happen; the reply is returned
  // (not written). Never throws for bad commands: they get {"ok": false, "error": ...}.
  Line handle(const Line& command);
  // Parses one input line and runs it; events and then the reply go to the output. A line longer
  // than kMaxLineBytes (engine/host_driver/protocol_lines.h) is refused unread.
  void handle_line(std::string_view line);
  // The reply to a line longer than kMaxLineBytes, which the reader dropped: ok:false, no id.
  void refuse_long_line();

  const HostOptions& options() const { return options_; }

  struct State;  // the session's own; opaque

 private:
  HostOptions options_;
  std::unique_ptr<State> state_;
};

}  // namespace kestrava::host_driver
