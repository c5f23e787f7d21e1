/*
 * Turns the arguments of the host command into a HostOptions, and finds the scene folder to use
 * when none is named. The parser walks the list once, from left to right, and a repeated option
 * overwrites what the earlier one set. Values are checked as they are met, so the first bad one
 * ends the parse with an exception whose message names the option. The folder search is separate:
 * the session calls it when the options leave the scene folder empty.
 */
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "common/video_size.h"
#include "engine/host_driver/host_session.h"
#include "engine/scene/device_clock.h"

namespace kestrava::host_driver {

// The ranges and value forms told here are enforced by parse_host_options and the helpers it
// calls, so a change to either belongs in both.
const char* const kHostUsage =
    "usage: kestrava host [--platform android|desktop] [--data DIR] [--now 2022-03-05T14:07:09.042]\n"
    "                     [--seed N] [--fps 30] [--screen 720x1280] [--app-id ID] [--app-version TEXT]\n"
    "                     [--sdk-int N] [--locale TAG] [--scenes DIR] [--log-enabled true|false]\n"
    "                     [--realtime] [--videos DIR] [--video-size WxH|screen] [--bitrate RATE]\n"
    "\n"
    "Runs the core as an embedded host would run it. Commands arrive on standard input, one JSON\n"
    "object per line; events and replies leave on standard output, one JSON object per line. The\n"
    "reply to a command is always the last line written for it. End of input ends the run (status 0).\n"
    "\n"
    "options:\n"
    "  --platform P      android: a host is attached (host calls are written as hostcall events);\n"
    "                    desktop (default): host calls reach no device but are still written\n"
    "                    as hostcall events with \"delivered\": false\n"
    "  --data DIR        stored settings and the engine's own files (default: a new temporary folder)\n"
    "  --now TIME        the device's local date and time at the first frame (default: the clock)\n"
    "  --seed N          seed of every random choice (default 1)\n"
    "  --fps F           frames per second of the fixed step, 0.1 to 1000 (default 30)\n"
    "  --screen WxH      screen size in pixels (default 720x1280)\n"
    "  --app-id ID       application identifier (default com.kestrava.app)\n"
    "  --app-version T   application version (default 1.0)\n"
    "  --sdk-int N       Android API level the simulated device reports (default 33)\n"
    "  --locale TAG      the device's language and region, which its number format follows\n"
    "                    (default en-US: 45%; fr-FR or de-DE: 45 %)\n"
    "  --scenes DIR      scene folder with scene-list.json and optional app-settings.json\n"
    "                    (default: scenes/ next to the executable, the installed\n"
    "                    share/kestrava/scenes, or the source tree's scenes/)\n"
    "  --log-enabled B   the log switch isLogEnabled of the APPMANAGER record (default false)\n"
    "  --realtime        frames paced at --fps and timed by the clock instead of the fixed step\n"
    "  --videos DIR      desktop: the folder exported videos go to (default: videos in the --data\n"
    "                    folder); on Android the host names it (\"getDirectoryDCIM\")\n"
    "  --video-size S    exported videos' size (default 720x1280 on any screen): WxH with even\n"
    "                    sides from 720x1280 to 2160x3840, such as 1080x1920, or screen: the\n"
    "                    screen's size when it is one of those (else 720x1280)\n"
    "  --bitrate RATE    exported videos' bit rate in bits per second: 8000000, 8000k or 8M,\n"
    "                    100k to 240M (default 5.9M at 720x1280, growing with the pixels)\n"
    "\n"
    "commands: frames, run_until, message, call, click, key, input, answer, fail, permissions, get,\n"
    "set, settings, set_setting, delete_setting, load_scene, tree, snapshot. docs/host-protocol.md\n"
    "describes every command, event and field.\n"
    "\n"
    "example:\n"
    "  echo '{\"cmd\":\"run_until\",\"scene\":\"Preview\",\"max_frames\":300}' | kestrava host --platform android";

namespace {

// Ends the parse by throwing; [[noreturn]] tells the compiler that code after a call to it is
// reached only with a good value.
[[noreturn]] void bad(const std::string& message) { throw std::invalid_argument(message); }

// Accepts the text only if the whole of it is a number that fits T. "30fps" stops at the f and is
// refused, as are an empty text, a leading space or plus sign, and "-1" for an unsigned T. The
// result does not depend on the process's locale.
template <class T>
T parse_number(const std::string& option, const std::string& text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    bad(option + ": \"" + text + "\" is not a valid number");
  return value;
}

}  // namespace

HostOptions parse_host_options(const std::vector<std::string>& args) {
  HostOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` onto the value, so the loop's own step then passes it. The next argument is taken
    // whatever it looks like: "--data --now" names a folder called "--now". `a` was bound before
    // the move and still refers to the option, which keeps the messages right.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) bad(a + " needs a value");
      return args[++i];
    };
    if (a == "--platform") {
      const std::string& v = value();
      if (v == "android")
        o.platform = application::Platform::android;
      else if (v == "desktop")
        o.platform = application::Platform::desktop;
      else
        bad("--platform: \"" + v + "\" is neither android nor desktop");
    } else if (a == "--data") {
      const std::string& v = value();
      if (v.empty()) bad("--data: the folder name is empty");
      o.data_dir = v;
    } else if (a == "--now") {
      const std::string& v = value();
      LocalDateTime t;
      // Parsed only to refuse a bad time early; the text itself is kept, and the session parses it
      // again when it starts the engine.
      if (!engine::parse_date_time(v, t)) bad("--now: \"" + v + "\" is not a date and time like 2022-03-05T14:07:09.042");
      o.now = v;
    } else if (a == "--seed") {
      o.seed = parse_number<std::uint64_t>(a, value());
    } else if (a == "--fps") {
      const std::string& v = value();
      o.fps = parse_number<double>(a, v);
      // Written as a negated range so that NaN, which from_chars accepts for a double and which
      // fails each comparison, is refused as well.
      if (!(o.fps >= kMinFps && o.fps <= kMaxFps)) bad("--fps: must be from 0.1 to 1000, got " + v);
    } else if (a == "--screen") {
      const std::string& v = value();
      auto x = v.find('x');
      if (x == std::string::npos) bad("--screen: \"" + v + "\" is not WIDTHxHEIGHT");
      // "720x1280" splits at index 3 into "720" and "1280". Only the first x splits, so "1x2x3"
      // leaves "2x3" for the height, which parse_number refuses.
      o.screen_width = parse_number<int>(a, v.substr(0, x));
      o.screen_height = parse_number<int>(a, v.substr(x + 1));
      if (o.screen_width <= 0 || o.screen_height <= 0 || o.screen_width > 16384 || o.screen_height > 16384)
        bad("--screen: width and height must be 1 to 16384 pixels");
    } else if (a == "--app-id") {
      o.app_id = value();
      if (o.app_id.empty()) bad("--app-id: the identifier is empty");
    } else if (a == "--app-version") {
      o.app_version = value();
    } else if (a == "--sdk-int") {
      o.sdk_int = parse_number<int>(a, value());
    } else if (a == "--locale") {
      const std::string& v = value();
      // Checks the shape only: a letter first, at most 35 characters, then letters, digits, "-" or
      // "_". Both "fr-FR" and "fr_FR" pass, and so does a language that does not exist. The casts
      // are needed because isalpha and isalnum are undefined for negative char values.
      bool tag = !v.empty() && v.size() <= 35 && std::isalpha(static_cast<unsigned char>(v[0]));
      for (char ch : v) tag = tag && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_');
      if (!tag) bad("--locale: \"" + v + "\" is not a language tag like en-US or fr-FR");
      o.locale = v;
    } else if (a == "--scenes") {
      const std::string& v = value();
      if (v.empty()) bad("--scenes: the folder name is empty");
      o.scenes_dir = v;
    } else if (a == "--log-enabled") {
      // The value may be left out. The next argument is consumed only when it is exactly true or
      // false, so "--log-enabled --realtime" switches the log on and leaves --realtime for the
      // next turn.
      if (i + 1 < args.size() && (args[i + 1] == "true" || args[i + 1] == "false"))
        o.log_enabled = args[++i] == "true";
      else
        o.log_enabled = true;
    } else if (a == "--videos") {
      const std::string& v = value();
      if (v.empty()) bad("--videos: the folder name is empty");
      o.videos_dir = v;
    } else if (a == "--video-size") {
      const std::string& v = value();
      o.video_size_of_screen = v == "screen";
      // Clears the size of an earlier --video-size, so that "1080x1920" followed by "screen" does
      // not leave both set.
      o.video_size.reset();
      VideoSize size;
      if (!o.video_size_of_screen) {
        if (auto problem = video_size_from_text(v, size)) bad("--video-size: " + *problem + " or screen");
        o.video_size = size;
      }
    } else if (a == "--bitrate") {
      int rate = 0;
      if (auto problem = bit_rate_from_text(value(), rate)) bad("--bitrate: " + *problem);
      o.video_bit_rate = rate;
    } else if (a == "--realtime") {
      o.realtime = true;
    } else {
      bad("unknown option \"" + a + "\"");
    }
  }
  return o;
}

// Tries the places beside the running program first. For /usr/bin/kestrava these are
// /usr/bin/scenes and then /usr/share/kestrava/scenes, and a folder counts only if it holds
// scene-list.json. The fallback is returned without that test, so the caller must be ready for a
// folder with no list, or none at all.
std::filesystem::path default_scenes_dir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const fs::path& p : {exe.parent_path() / "scenes", exe.parent_path().parent_path() / "share/kestrava/scenes"})
      if (fs::exists(p / "scene-list.json", ec)) return p;
  }
#ifdef KESTRAVA_SOURCE_SCENES_DIR
  return KESTRAVA_SOURCE_SCENES_DIR;
#else
  // If the link could not be read, `exe` is empty and this becomes the relative path "scenes",
  // resolved against the working directory.
  return exe.parent_path() / "scenes";
#endif
}

}  // namespace kestrava::host_driver
