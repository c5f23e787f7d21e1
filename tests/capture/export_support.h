#pragma once
// An export through `kestrava host`: the app driven to its preview with a sample theme, then to
// the rendering scene, as a host would.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {

// Android: the launch answered, the preview reached and `theme` loaded.
inline void android_preview(HostDriver& host, const SampleTheme& theme) {
  host.send(frames(1));
  host.send({{"cmd", "message"}, {"object", "SplashScreen"}, {"op", "LoadPreviewAndroidScreen"}});
  HostReply r = host.send({{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
  if (!r.ok()) throw std::runtime_error("no preview: " + r.error());
  host.send(frames(1));
  host.send(load_theme(description(theme)));
  host.send(frames(20));
}

inline void desktop_preview(HostDriver& host, const SampleTheme& theme) {
  reach_preview(host);
  host.send(load_theme(description(theme)));
  host.send(frames(20));
}

inline Json message(const std::string& object, const std::string& op) {
  return {{"cmd", "message"}, {"object", object}, {"op", op}};
}
inline Json message(const std::string& object, const std::string& op, const std::string& arg) {
  return {{"cmd", "message"}, {"object", object}, {"op", op}, {"arg", arg}};
}
inline Json run_until_log(const std::string& text, int max_frames = 900) {
  return {{"cmd", "run_until"}, {"log", text}, {"max_frames", max_frames}};
}
inline Json run_until_hostcall(const std::string& method, int max_frames = 900) {
  return {{"cmd", "run_until"}, {"hostcall", method}, {"max_frames", max_frames}};
}
inline Json run_until_scene(const std::string& name, int max_frames = 900) {
  return {{"cmd", "run_until"}, {"scene", name}, {"max_frames", max_frames}};
}

// The log texts that start with `prefix`.
inline std::vector<std::string> logs_starting(const HostReply& r, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : r.logs())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

inline bool is_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0;
}

// Names in `folder` that look like a recorder's or a render's temporary files.
inline std::vector<std::string> temporary_files(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.ends_with(".part") || n.starts_with(".kestrava-render-")) out.push_back(e.path().string());
  }
  return out;
}

inline const std::regex kVideoName(R"(Kestrava_\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3}\.mp4)");

}  // namespace kestrava::testing
