#pragma once
// Driving the watermark dialog and the rendering scene's dialogs through `kestrava host` on Android.
// The app's own scenes run; the scene list of this folder adds a stand-in "CardSlideScene" that
// carries the rendering scene's dialogs (scenes/card-slide-dialogs.json) where the app's own
// rendering scene is not in its list yet.
#include <fstream>
#include <string>
#include <vector>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {

inline HostDriver android_app(std::vector<std::string> extra = {}, const std::string& scenes = KESTRAVA_DIALOG_SCENES) {
  std::vector<std::string> a = {"--platform", "android", "--scenes", scenes, "--now", kNow};
  a.insert(a.end(), extra.begin(), extra.end());
  return HostDriver(a);
}

// The launch with the host's answer, then the preview scene's first frame.
inline void reach_android_preview(HostDriver& host) {
  host.send(frames(1));
  host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
  if (!r.ok()) throw std::runtime_error("the preview scene did not load: " + r.error());
  host.send(frames(1));
}

inline Json call(const std::string& object, const std::string& component, const std::string& op) {
  return {{"cmd", "call"}, {"object", object}, {"component", component}, {"op", op}};
}
inline Json click(const std::string& object) { return {{"cmd", "click"}, {"object", object}}; }
inline Json settings_of(HostDriver& host) { return host.send({{"cmd", "settings"}}).reply["settings"]; }

inline std::vector<Json> calls_of(const HostReply& r, const std::string& method) {
  std::vector<Json> out;
  for (const Json& e : r.events_of("hostcall"))
    if (e["method"] == method) out.push_back(e);
  return out;
}

// True when the app's own scene list carries the rendering scene; the tests of the whole export
// run only then.
inline bool app_has_rendering_scene() {
  const std::string dir = std::string(KESTRAVA_SOURCE_DIR) + "/scenes/";
  std::ifstream list(dir + "scene-list.json");
  Json names = Json::parse(list, nullptr, false);
  if (!names.is_object() || !names["scenes"].is_array()) return false;
  for (const Json& f : names["scenes"]) {
    if (!f.is_string()) continue;
    std::ifstream scene(dir + f.get<std::string>());
    Json data = Json::parse(scene, nullptr, false);
    if (data.is_object() && data.value("name", std::string()) == "CardSlideScene") return true;
  }
  return false;
}

}  // namespace kestrava::testing
