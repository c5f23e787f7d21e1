/*
 * Plays the host's part for the C API tests, from launch to a started export. `on_event` gathers
 * what the core reports into a `Seen`, while `command` and `get_value` carry JSON requests the
 * other way. `road_to_export` strings these into one fixed sequence of steps, running frames
 * between them until the app has caught up, because each step builds on the state the last one
 * left. The last two functions look at the result on disk.
 */
#include "tests/capi/capi_support.h"

#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

// libkestrava hides the engine's leak-check defaults with the rest of it, so the executable that
// hosts it names the same system libraries (engine/raster/font.cpp says why they are left alone).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace kestrava_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

void on_event(void* user, const kestrava_event* event) {
  Seen& seen = *static_cast<Seen*>(user);
  // Held for the whole switch, so a test reading `Seen` while the core may still report must take
  // the same mutex.
  std::lock_guard lock(seen.mutex);
  switch (event->kind) {
    case KESTRAVA_EVENT_LOG: seen.logs.push_back(event->text); break;
    case KESTRAVA_EVENT_HOST_CALL:
      seen.host_calls.push_back(event->call->method);
      // A call with another argument count or kind is still listed in `host_calls` but leaves
      // `video` as it was.
      if (std::string(event->call->method) == "videoComplete" && event->call->arg_count == 1 &&
          event->call->args[0].kind == KESTRAVA_ARG_TEXT)
        seen.video = event->call->args[0].text;
      break;
    case KESTRAVA_EVENT_OTHER: seen.others.push_back(event->name); break;
    case KESTRAVA_EVENT_LINE: seen.lines.push_back(event->json); break;
  }
}

// The options keep bare pointers into both strings and to `seen`, so all three must outlive every
// use of the result; a temporary string passed here would leave a dangling path.
kestrava_options desktop_options(Seen& seen, const std::string& data_dir, const std::string& videos_dir) {
  kestrava_options o;
  // Goes first, since it would otherwise overwrite the fields set below.
  kestrava_options_init(&o);
  o.data_dir = data_dir.c_str();
  o.videos_dir = videos_dir.c_str();
  o.log_enabled = 1;
  o.on_event = on_event;
  o.user = &seen;
  return o;
}

std::string command(kestrava_core* core, const std::string& json, kestrava_status* status) {
  char* reply = nullptr;
  const kestrava_status s = kestrava_command(core, json.c_str(), &reply);
  if (status) *status = s;
  // Copied before the reply is freed; a reply left null reads as "".
  std::string text = reply ? reply : "";
  kestrava_free(reply);
  return text;
}

// Strings keep their JSON quotes, so a scene named Preview comes back as "\"Preview\"". An empty
// reply and one without a "value" both give "null".
std::string get_value(kestrava_core* core, const std::string& get_json) {
  const std::string reply = command(core, get_json);
  if (reply.empty()) return "null";
  const Json r = Json::parse(reply);
  return r.contains("value") ? r["value"].dump() : "null";
}

namespace {

void must(kestrava_status s, kestrava_core* core, const std::string& step) {
  if (s != KESTRAVA_OK) throw std::runtime_error(step + ": " + kestrava_last_error(core));
}

void frames(kestrava_core* core, int n) { must(kestrava_frames(core, n), core, "running frames"); }

// Until the loading panel is down and a preview is there (at most a minute of frames).
void settle(kestrava_core* core, const std::string& step) {
  // Lets the message just sent take effect; otherwise the checks below could pass on the previous
  // step's preview.
  frames(core, 2);
  for (int i = 0; i < 1800; ++i) {
    // An answer of "null" also counts as not loading, which is why a preview is required as well.
    const bool loading = get_value(core, R"({"cmd":"get","object":"Canvas/ImageSelectLoading","field":"activeInHierarchy"})") == "true";
    const bool preview = get_value(core, R"({"cmd":"get","object":"ThemePrepare","component":"ThemePrepare","field":"DownloadPreview"})") != "null";
    if (!loading && preview) {
      frames(core, 3);
      return;
    }
    frames(core, 1);
  }
  throw std::runtime_error(step + " did not settle");
}

std::string built(const std::string& relative) { return (fs::path(KESTRAVA_BINARY_DIR) / relative).string(); }

}  // namespace

void road_to_export(kestrava_core* core) {
  kestrava_status s;
  command(core, R"({"cmd":"run_until","scene":"Preview","max_frames":900})", &s);
  must(s, core, "starting the app");
  frames(core, 1);
  const Json description = {{"bundlePath", built("themes/card.pkg")}, {"prefabName", "CardTheme"}, {"imagesPath", ""}, {"musicPath", ""}};
  must(kestrava_message(core, "ThemeController", "LoadDownloadTheme", description.dump().c_str()), core, "loading the theme");
  settle(core, "loading the theme");
  // The photos travel as one string, their paths joined by "?".
  const std::string photos = built("sample-photos/landscape.jpg") + "?" + built("sample-photos/square.png") + "?" +
                             built("sample-photos/portrait-exif6.jpg");
  must(kestrava_message(core, "ThemePrepare", "GetSelectedImgPath", photos.c_str()), core, "choosing the photos");
  settle(core, "loading the photos");
  must(kestrava_message(core, "ThemePrepare", "GetSelectedMusicPath", built("sample-songs/slideshow.mp3").c_str()), core,
       "choosing the song");
  settle(core, "loading the song");
  // The inner pair of names becomes an array, not an object: "data":["Asha","Ravi"].
  const Json text = {{"Bdate", "5"}, {"Bmonth", "June"}, {"data", {"Asha", "Ravi"}}};
  must(kestrava_message(core, "ThemePrepare", "EditText", text.dump().c_str()), core, "writing the names");
  settle(core, "writing the names");
  command(core, R"({"cmd":"set","object":"Canvas/WatermarkPanel","field":"active","value":true})", &s);
  must(s, core, "opening the watermark dialog");
  command(core, R"({"cmd":"input","object":"Canvas/WatermarkPanel/Name","text":"Asha"})", &s);
  must(s, core, "typing the watermark");
  must(kestrava_message(core, "ThemePrepare", "DoneWatermark", nullptr), core, "the watermark dialog");
  for (int i = 0; i < 300; ++i) {
    // `get_value` returns JSON text, hence the quotes inside the literal.
    if (get_value(core, R"({"cmd":"get","class":"Scene","field":"name"})") == "\"CardSlideScene\"") return;
    frames(core, 1);
  }
  throw std::runtime_error("the rendering scene did not start");
}

bool recording(kestrava_core* core) {
  return get_value(core, R"({"cmd":"get","object":"Capture","component":"Capture","field":"isRunning"})") == "true";
}

std::vector<fs::path> videos_below(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  // The error code overloads end the walk on a failure and keep what was found so far. The
  // extension match is case-sensitive, so clip.MP4 is passed over.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".mp4") out.push_back(it->path());
  return out;
}

std::string ffprobe(const fs::path& video) {
  // Prints the first video stream's size as "720,1280" plus a newline; error text lands in the
  // same string.
  const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                          video.string() + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

}  // namespace kestrava_test
