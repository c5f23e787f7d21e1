#pragma once
// The application around the player: its platform, version and identifier, quitting, opening a web
// address, the app's settings data, the screen (size and sleep timeout) and the runtime-permission
// requester. Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/video_size.h"
#include "platform/json.h"

namespace kestrava::application {

enum class Platform { android, desktop };

Platform platform();
inline bool is_android() { return platform() == Platform::android; }
// The version string exactly as the app's build settings give it ("1.0").
std::string version();
// The application identifier: on Android the app's package name ("com.kestrava.app").
std::string identifier();

// Asks the application to quit; the host (or the player) ends the process.
void quit();
// Opens a web address in the device's browser.
void open_url(std::string_view url);

// The device's language and region as a language tag ("en-US", "fr-FR"); its number format follows it.
std::string locale();
// A whole percentage in the device's number format, with ASCII digits: 45 is "45%" in English,
// "45 %" in French or German, "%45" in Turkish; a negative one carries a leading "-".
std::string percent_text(long long whole);

// The folder the desktop app keeps exported videos in; none when it names none. On Android the
// host names the folder instead.
std::optional<std::string> video_folder();
// The video bit rate the user chose, in bits per second; none: the recorder's own for the size.
std::optional<int> video_bit_rate();
// The exported video's size the user asked for; none: 720 x 1280 whatever the screen.
std::optional<VideoSize> video_size();

// A record of the app's settings data (created with the app's settings, not by code), such as
// "APPMANAGER"; null when the app has no record of that name.
Json settings_record(std::string_view name);

// The runtime-permission requester: asks for every named Android permission at once and blocks
// until the user has answered, with one result per name, in order. Off Android every permission
// is granted.
enum class PermissionResult { denied, granted, ask_again };
std::vector<PermissionResult> request_permissions(const std::vector<std::string>& names);

}  // namespace kestrava::application

namespace kestrava::screen {

int width();
int height();
// Sets the display resolution in pixels.
void set_resolution(int width, int height, bool full_screen);
bool full_screen();

// Seconds of inactivity before the device screen sleeps; kNeverSleep keeps it awake.
inline constexpr int kNeverSleep = -1;
int sleep_timeout();
void set_sleep_timeout(int seconds);

}  // namespace kestrava::screen
