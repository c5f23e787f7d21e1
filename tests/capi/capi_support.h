#pragma once
// What the C API tests share: a core made with the test's options, the events it reported, and
// the steps of one video as a host makes them, all through include/kestrava.h only.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "kestrava.h"

namespace kestrava_test {

struct Seen {
  std::mutex mutex;
  std::vector<std::string> logs;
  std::vector<std::string> host_calls;  // method names, in order
  std::vector<std::string> others;      // event names
  std::vector<std::string> lines;       // options.raw_lines: every event's line
  std::string video;                    // the argument of "videoComplete"
};

void on_event(void* user, const kestrava_event* event);

// Options of a desktop core with `seen` as its callback's user.
kestrava_options desktop_options(Seen& seen, const std::string& data_dir, const std::string& videos_dir);

// A command as JSON; its reply (or "" when the call failed before one), with the status.
std::string command(kestrava_core* core, const std::string& json, kestrava_status* status = nullptr);
// The reply's "value" as JSON text.
std::string get_value(kestrava_core* core, const std::string& get_json);

// Launch, theme, photos, song, names and the watermark: the preview is left ready to export, and
// the rendering scene has started. Throws std::runtime_error naming the step that failed.
void road_to_export(kestrava_core* core);
bool recording(kestrava_core* core);

// Every regular file below `folder` whose name ends in `.mp4`.
std::vector<std::filesystem::path> videos_below(const std::filesystem::path& folder);
std::string ffprobe(const std::filesystem::path& video);

}  // namespace kestrava_test
