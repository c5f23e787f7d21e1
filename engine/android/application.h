#pragma once
// The engine's side of platform/app.h: what the application reports (platform, version,
// identifier, screen, settings data), set by the host driver or a test before the run.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/json.h"

namespace kestrava::engine {

struct AppConfig {
  application::Platform platform = application::Platform::desktop;
  std::string version = "1.0";
  std::string identifier = "com.kestrava.app";
  int screen_width = 720;
  int screen_height = 1280;
  // The app's settings data: records by name, such as {"APPMANAGER": {"isLogEnabled": false, ...}}.
  Json settings_data = Json::object();
  // The device's language and region, which its number formats follow.
  std::string locale = "en-US";
  // The desktop app's folder for exported videos (platform/app.h video_folder).
  std::optional<std::string> video_folder;
  // The user's video bit rate (platform/app.h video_bit_rate).
  std::optional<int> video_bit_rate;
  // The user's video size (platform/app.h video_size).
  std::optional<VideoSize> video_size;
};

// Sets what the application reports (the screen size goes to the renderer's screen); also resets
// the sleep timeout and the quit request.
void configure_application(AppConfig config);
const AppConfig& application_config();
bool quit_requested();

// The app's settings data of a scene folder: DIR/app-settings.json when it exists (an object of
// records), else an empty object. Throws std::runtime_error naming the file when it is not valid.
Json read_app_settings(const std::filesystem::path& scenes_dir);
inline constexpr const char* kAppSettingsFileName = "app-settings.json";

// Replaces the runtime-permission requester (empty: the simulated Android side's, which answers
// from engine::android_side::queue_permission_answers and grants everything else).
using PermissionRequester =
    std::function<std::vector<application::PermissionResult>(const std::vector<std::string>& names)>;
void set_permission_requester(PermissionRequester requester);

}  // namespace kestrava::engine
