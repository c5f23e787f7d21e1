/*
 * Answers the application and screen queries from one process-wide record, which
 * configure_application fills and the setters change afterwards. Quitting and opening a web
 * address go out as host events; quitting also leaves a flag for whoever polls quit_requested.
 * Screen width and height come from the renderer, not from the record. read_app_settings stands
 * apart: it returns the parsed file and leaves the record as it is.
 */
#include "engine/android/application.h"

#include <stdexcept>

#include "engine/android/host_events.h"
#include "engine/files/regular_file.h"
#include "platform/rendering.h"

namespace kestrava {
namespace {

struct AppState {
  engine::AppConfig config;
  bool full_screen = false;
  int sleep_timeout = 0;  // the device's own setting until the app changes it
  bool quit = false;
};

AppState& state() {
  static AppState s;
  return s;
}

}  // namespace

namespace application {

Platform platform() { return state().config.platform; }
std::string version() { return state().config.version; }
std::string identifier() { return state().config.identifier; }

void quit() {
  state().quit = true;
  engine::host_events::emit({{"event", "quit"}});
}

void open_url(std::string_view url) { engine::host_events::emit({{"event", "open_url"}, {"url", std::string(url)}}); }

std::optional<std::string> video_folder() { return state().config.video_folder; }

std::optional<int> video_bit_rate() { return state().config.video_bit_rate; }

std::optional<VideoSize> video_size() { return state().config.video_size; }

// Null stands both for settings that are not an object and for a name with no record.
Json settings_record(std::string_view name) {
  const Json& data = state().config.settings_data;
  if (!data.is_object()) return nullptr;
  auto it = data.find(std::string(name));
  return it == data.end() ? Json(nullptr) : *it;
}

}  // namespace application

namespace screen {

// The renderer's screen is the device's screen.
int width() { return rendering::screen_width(); }
int height() { return rendering::screen_height(); }
bool full_screen() { return state().full_screen; }
void set_resolution(int w, int h, bool full) {
  // A refused size changes nothing, the full-screen flag included: 0 by 1280 keeps the previous
  // screen, 16384 by 16384 is accepted.
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return;  // a device ignores sizes it cannot show
  rendering::set_screen_size(w, h);
  state().config.screen_width = w;
  state().config.screen_height = h;
  state().full_screen = full;
}
int sleep_timeout() { return state().sleep_timeout; }
void set_sleep_timeout(int seconds) { state().sleep_timeout = seconds; }

}  // namespace screen

namespace engine {

void configure_application(AppConfig config) {
  AppState& s = state();
  s.config = std::move(config);
  // width() and height() ask the renderer, so storing the size in the config alone would not
  // change them.
  screen::set_resolution(s.config.screen_width, s.config.screen_height, false);
  // Cleared here as well, because set_resolution returns early on a refused size.
  s.full_screen = false;
  s.sleep_timeout = 0;
  s.quit = false;
}

const AppConfig& application_config() { return state().config; }
bool quit_requested() { return state().quit; }

Json read_app_settings(const std::filesystem::path& scenes_dir) {
  auto path = scenes_dir / kAppSettingsFileName;
  std::error_code ec;
  // This overload does not throw; a path that cannot be examined counts as absent.
  if (!std::filesystem::exists(path, ec)) return Json::object();
  auto text = files::read_text_file(path);
  if (!text) throw std::runtime_error(path.string() + ": cannot be read (" + text.problem.reason + ")");
  Json data;
  try {
    data = parse_json(*text.value);
  } catch (const std::exception& e) {
    throw std::runtime_error(path.string() + ": not valid JSON: " + e.what());
  }
  if (!data.is_object())
    throw std::runtime_error(path.string() + ": must be an object of named records, such as {\"APPMANAGER\": {...}}");
  return data;
}

}  // namespace engine
}  // namespace kestrava
