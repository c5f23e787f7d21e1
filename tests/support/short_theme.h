// A sample theme cut short and packed like the build packs it: the same scene, animators and song,
// only the root timeline ends earlier. Renders of it keep everything a test looks at but cost a
// fraction of the full theme's frames. Made once per test binary and kept until it exits.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "tests/recorder/media_probe.h"

namespace kestrava::testing {

// The package of the sample theme `theme` (a folder under themes/) whose video ends at `seconds`;
// its timeline's events after that are dropped.
inline std::string short_theme(const std::string& exe, const std::string& source_dir, const std::string& theme,
                               double seconds) {
  namespace fs = std::filesystem;
  static recorder::testing::TempFolder folder;
  static std::map<std::string, std::string> made;
  const std::string key = theme + "@" + std::to_string(seconds);
  if (auto it = made.find(key); it != made.end()) return it->second;

  // The package keeps the theme's own file name: a render names the theme by it.
  const std::string home = folder.file(std::to_string(made.size()));
  fs::create_directories(home);
  const std::string dir = home + "/" + theme;
  fs::copy(source_dir + "/themes/" + theme, dir, fs::copy_options::recursive);
  const std::string timeline = dir + "/animation/Timeline.anim.json";
  nlohmann::json clip;
  {
    std::ifstream in(timeline);
    clip = nlohmann::json::parse(in);
  }
  nlohmann::json events = nlohmann::json::array();
  for (nlohmann::json e : clip["events"]) {
    if (e["operation"] == "stopCaptur") e["time"] = seconds;
    if (e["time"].get<double>() <= seconds) events.push_back(e);
  }
  clip["length"] = seconds;
  clip["events"] = events;
  std::ofstream(timeline) << clip.dump(2) << "\n";

  const std::string package = dir + ".pkg";
  int code = -1;
  const std::string said = recorder::testing::run_command(
      "env -u KESTRAVA_PACKAGE_OFFSET " + recorder::testing::shell_quote(exe) + " pack " +
          recorder::testing::shell_quote(dir) + " -o " + recorder::testing::shell_quote(package) + " 2>&1",
      &code);
  if (code != 0) throw std::runtime_error("packing the short " + theme + " theme failed: " + said);
  return made[key] = package;
}

}  // namespace kestrava::testing
