// Protocol lines through a fresh in-process host session over the app's scenes, one session per
// input, each line as `kestrava host` reads it. Three things are bounded so that an input is about
// the parsers, not the machine: frame counts (at most 10 per command), files written by `snapshot`
// (always into the session's own folder) and host answers that look like paths (likewise).
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/core_classes.h"
#include "engine/host_driver/host_session.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

using Line = kestrava::host_driver::HostSession::Line;
constexpr int kMaxLines = 32;
constexpr int kMaxFrames = 10;

// Bounds what would only cost time or write outside; everything else stays as the input has it.
void bound(Line& command) {
  for (const char* key : {"count", "max_frames"})
    if (auto it = command.find(key); it != command.end() && it->is_number() && *it > kMaxFrames) *it = kMaxFrames;
  if (command.value("cmd", Line()) == "snapshot" && command.contains("path"))
    command["path"] = (kestrava::fuzz::scratch_folder() / "snapshot.png").string();
  if (auto it = command.find("value"); command.value("cmd", Line()) == "answer" && it != command.end() &&
                                       it->is_string() && it->get_ref<const std::string&>().find('/') != std::string::npos)
    *it = kestrava::fuzz::scratch_folder().string();
}

}  // namespace

int kestrava_fuzz_protocol(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  host_driver::HostOptions options;
  options.platform = (size % 2) ? application::Platform::android : application::Platform::desktop;
  options.scenes_dir = KESTRAVA_SOURCE_DIR "/scenes";
  options.class_registrations = app::core_class_registrations();
  options.now = "2022-03-05T14:07:09.042";
  options.screen_width = 180;  // a sixteenth of the pixels to draw per frame
  options.screen_height = 320;
  host_driver::HostSession session(options, [](const Line&) {});
  std::string_view rest = fuzz::text_of(data, size);
  for (int n = 0; n < kMaxLines && !rest.empty(); ++n) {
    const std::size_t end = rest.find('\n');
    const std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    Line command = Line::parse(text, nullptr, false);
    if (command.is_object()) {
      bound(command);
      session.handle(command);
    } else {
      session.handle_line(text);
    }
  }
  return 0;
}
