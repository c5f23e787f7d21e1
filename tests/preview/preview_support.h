/*
 * Starts the app with fixed arguments and builds the JSON commands that the preview tests send to
 * it. Most helpers only build a value; reach_preview and value_of also send it and throw when the
 * reply is not ok. A test usually calls app, then reach_preview, then sends load_theme and some
 * frames, and reads results through value_of with one of the get builders.
 */
#pragma once
// Driving the app's real scenes through `kestrava host`, and the sample themes the build packs.
#include <string>
#include <vector>

#include "tests/support/host_driver.h"

namespace kestrava::testing {

// Tests rely on this date: the text editing test expects day 5 and month March from it.
inline const char* kNow = "2022-03-05T14:07:09.042";

// Extra arguments follow the defaults, as in app({"--platform", "android"}).
inline HostDriver app(std::vector<std::string> extra = {}) {
  std::vector<std::string> a = {"--scenes", std::string(KESTRAVA_SOURCE_DIR) + "/scenes", "--now", kNow};
  a.insert(a.end(), extra.begin(), extra.end());
  return HostDriver(a);
}

// The folder names the package and the song's directory; the prefab is also the object's name
// under Canvas once loaded.
struct SampleTheme {
  const char* folder;
  const char* prefab;
};
inline const SampleTheme kSlideshow{"slideshow", "SlideshowTheme"};
inline const SampleTheme kCard{"card", "CardTheme"};
inline const SampleTheme kText{"text", "TextTheme"};

inline std::string package_path(const SampleTheme& t) { return std::string(KESTRAVA_THEMES_DIR) + "/" + t.folder + ".pkg"; }
inline std::string song_path(const SampleTheme& t) {
  return std::string(KESTRAVA_SOURCE_DIR) + "/themes/" + t.folder + "/audio/song.mp3";
}

// Returns JSON as text, because the load message carries it as a string argument, not as a nested
// object.
inline std::string description(const std::string& package, const std::string& prefab, const std::string& song) {
  return Json{{"bundlePath", package}, {"prefabName", prefab}, {"imagesPath", ""}, {"musicPath", song}}.dump();
}
inline std::string description(const SampleTheme& t) { return description(package_path(t), t.prefab, song_path(t)); }

inline Json load_theme(const std::string& json) {
  return {{"cmd", "message"}, {"object", "ThemeController"}, {"op", "LoadDownloadTheme"}, {"arg", json}};
}
inline Json frames(int n) { return {{"cmd", "frames"}, {"count", n}}; }
// The three get forms differ in what they address: a component's field, a field of the object
// itself such as active, or a static field of a class.
inline Json get(const std::string& object, const std::string& component, const std::string& field) {
  return {{"cmd", "get"}, {"object", object}, {"component", component}, {"field", field}};
}
inline Json get_object(const std::string& object, const std::string& field) {
  return {{"cmd", "get"}, {"object", object}, {"field", field}};
}
inline Json get_class(const std::string& cls, const std::string& field) {
  return {{"cmd", "get"}, {"class", cls}, {"field", field}};
}
inline Json set_class(const std::string& cls, const std::string& field, Json value) {
  return {{"cmd", "set"}, {"class", cls}, {"field", field}, {"value", std::move(value)}};
}

// Runs the app to its preview scene on the desktop (no host answers needed).
inline void reach_preview(HostDriver& host) {
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
  if (!r.ok()) throw std::runtime_error("the preview scene did not load: " + r.error());
  host.send(frames(1));  // the preview scene's first frame: its controllers start
}

// Throws because gtest's ASSERT macros work only in functions returning void, and this one returns
// the value.
inline Json value_of(HostDriver& host, Json get_command) {
  HostReply r = host.send(std::move(get_command));
  if (!r.ok()) throw std::runtime_error("get failed: " + r.error());
  return r.reply["value"];
}

}  // namespace kestrava::testing
